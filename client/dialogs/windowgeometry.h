#pragma once

#include <QString>

class QWidget;

namespace Veltrane {

// Window geometry kept under a key of the settings group "Client"
// ("dialog/manageusers/geometry"). restoreWindowGeometry leaves the window
// as it is when the key is absent and answers whether it restored.
bool restoreWindowGeometry(QWidget *window, const QString &key);
void saveWindowGeometry(const QWidget *window, const QString &key);

} // namespace Veltrane
