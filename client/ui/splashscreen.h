#pragma once

#include <QPixmap>
#include <QSplashScreen>
#include <QString>

namespace Veltrane {

// The picture shown while the main window is built, centred on its screen.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit SplashScreen(const QPixmap &pixmap);
    ~SplashScreen() override;

public slots:
    // Shows text at the bottom left in white and paints it at once.
    void showStatus(QString text);
};

} // namespace Veltrane
