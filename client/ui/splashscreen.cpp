/*
 * Picks a screen for the splash picture, centres it there and paints status texts before the event
 * loop runs.
 */
#include "ui/splashscreen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace Veltrane {

SplashScreen::SplashScreen(const QPixmap &pixmap) : QSplashScreen(pixmap)
{
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint centre = screen->geometry().center();
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::showStatus(QString text)
{
    showMessage(text, Qt::AlignLeft | Qt::AlignBottom, Qt::white);
    // Pending events are handled here, so slots of other objects may run before this returns.
    QCoreApplication::processEvents();
}

} // namespace Veltrane
