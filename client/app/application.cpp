#include "app/application.h"

#include "resources/clientresources.h"
#include "ui/mainwindow.h"
#include "ui/splashscreen.h"
#include "widgets/dialogbuttons.h"
#include "widgets/iconfont.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QString>

namespace Veltrane {

void applyApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltrane.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvastile"));
}

int runClient()
{
    initClientResources();
    auto *splash = new SplashScreen(QPixmap(QStringLiteral(":/images/splash.png")));
    splash->show();

    applyApplicationIdentity();
    IconFont::registerFonts();
    // Enter presses a dialog's own Save, Apply or OK and nothing else, in
    // every window the program opens.
    DialogButtons::install();

    // Ctrl+C and SIGTERM stay with the program, not with SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_JOYSTICK);

    auto *window = new MainWindow;
    splash->close();
    splash->deleteLater();
    window->show();

    const int code = QApplication::exec();

    delete window;
    // AppData and the finished dialogs were left to deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SDL_Quit();
    return code;
}

} // namespace Veltrane
