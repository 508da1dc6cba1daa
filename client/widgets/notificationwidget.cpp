/*
 * Runs the pop-up as a chain: show() places the window and starts the fade-in and the display
 * timer together, the timeout calls hideAnimation(), and the end of that second fade hides the
 * window. One animation serves both fades, so fadingOut tells its finished handler which of them
 * ended. The animation works through the opacity property, which sets the opacity of the whole
 * window.
 */
#include "widgets/notificationwidget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace Veltrane {

class NotificationWidgetPrivate
{
public:
    QLabel *label = nullptr;
    QTimer *displayTimer = nullptr;
    QPropertyAnimation *animation = nullptr;
    double startOpacity = 0.0;
    double endOpacity = 0.9;
    // In milliseconds and counted from show(), so the fade-in is part of it: 3000 leaves about
    // 2850 at the end opacity.
    double displayTime = 3000.0;
    bool fadingOut = false;
};

NotificationWidget::NotificationWidget(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      d_ptr(new NotificationWidgetPrivate)
{
    Q_D(NotificationWidget);
    setObjectName(QStringLiteral("Veltrane__NotificationWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    d->label = new QLabel(this);
    d->label->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(d->label);

    d->displayTimer = new QTimer(this);
    d->displayTimer->setSingleShot(true);
    connect(d->displayTimer, &QTimer::timeout, this, &NotificationWidget::hideAnimation);

    // The animation finds the property by this name, which must match the Q_PROPERTY declaration.
    d->animation = new QPropertyAnimation(this, "opacity", this);
    connect(d->animation, &QPropertyAnimation::finished, this, [this] {
        if (d_func()->fadingOut)
            hide();
    });
}

NotificationWidget::~NotificationWidget() = default;

double NotificationWidget::opacity() const
{
    return windowOpacity();
}

void NotificationWidget::setOpacity(double opacity)
{
    setWindowOpacity(opacity);
}

QString NotificationWidget::text() const
{
    return d_func()->label->text();
}

void NotificationWidget::setText(const QString &text)
{
    d_func()->label->setText(text);
}

double NotificationWidget::displayTime() const
{
    return d_func()->displayTime;
}

void NotificationWidget::setDisplayTime(double milliseconds)
{
    d_func()->displayTime = milliseconds;
}

void NotificationWidget::setStartOpacity(double opacity)
{
    d_func()->startOpacity = opacity;
}

void NotificationWidget::setEndOpacity(double opacity)
{
    d_func()->endOpacity = opacity;
}

void NotificationWidget::show()
{
    Q_D(NotificationWidget);
    // The flag is cleared so that the end of the coming fade-in does not hide the window; stopping
    // both lets a repeated call start over with the full display time.
    d->fadingOut = false;
    d->animation->stop();
    d->displayTimer->stop();

    setWindowOpacity(d->startOpacity);
    d->animation->setDuration(FadeInDuration);
    d->animation->setStartValue(d->startOpacity);
    d->animation->setEndValue(d->endOpacity);

    if (QWidget *parent = parentWidget()) {
        // The pop-up is a window of its own, so its geometry is in screen coordinates, not the
        // parent's.
        setGeometry(QRect(parent->mapToGlobal(QPoint(0, 0)), QSize(width(), 40)));
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Keeps 36 pixels free at the right and below, 76 being the height of 40 plus 36: in an
        // area of 1920 by 1040 at the origin, a strip 300 wide goes to (1584, 964).
        setGeometry(area.left() + area.width() - width() - 36, area.top() + area.height() - 76,
                    width(), 40);
    }

    QWidget::show();
    d->animation->start();
    if (d->displayTime != 0.0)
        d->displayTimer->start(static_cast<int>(d->displayTime));
}

void NotificationWidget::hide()
{
    QWidget::hide();
}

void NotificationWidget::hideAnimation()
{
    Q_D(NotificationWidget);
    d->displayTimer->stop();
    d->animation->stop();
    d->fadingOut = true;
    d->animation->setDuration(FadeOutDuration);
    d->animation->setStartValue(d->endOpacity);
    d->animation->setEndValue(d->startOpacity);
    d->animation->start();
}

} // namespace Veltrane
