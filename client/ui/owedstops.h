#pragma once

#include <QSharedPointer>
#include <QStringList>

class QWidget;

namespace Veltrane {

class AppData;

// How the operator leaves: the program, or the controller of the connection.
enum class Leaving { Exit, ChangeServer };

// Before the operator leaves: every axis the input devices drive gets its
// stop now (InputManager::stopAll, within the way out's deadline). When a
// stop is still owed (to the controller left, or for Exit to any
// controller), the operator is told which axis of which controller and may
// stay, the devices keeping their control then. True to leave. Runs the
// event loop while it asks.
bool confirmLeaving(const QSharedPointer<AppData> &appData, Leaving leaving, QWidget *parent);

// Tells the operator of stops owed (InputManager::stopsOwed), without
// waiting: those left owed as a session ended go past the session, in front
// of the server selection and waited for before the program ends; those of
// other controllers, told as a session starts, close with it.
void tellOwedStops(const QSharedPointer<AppData> &appData, const QStringList &stops, bool sessionEnded,
                   QWidget *parent);

} // namespace Veltrane
