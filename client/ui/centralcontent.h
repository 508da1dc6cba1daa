#pragma once

#include <QSharedPointer>

class QWidget;

namespace Veltrane {

class AppData;
class MainWindow;

// The main window's central content, built once by its constructor with the
// shared AppData; the window makes the result its central widget. This is
// the one place that decides what the main window shows.
QWidget *createCentralContent(const QSharedPointer<AppData> &appData, MainWindow *window);

} // namespace Veltrane
