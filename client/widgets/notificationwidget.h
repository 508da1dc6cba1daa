#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Veltrane {

class NotificationWidgetPrivate;

// A pop-up strip of text, 40 pixels high, that fades in over the top of its
// parent (or the bottom right of the primary screen without one), stays for
// the display time and fades out again.
class NotificationWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
    Q_DECLARE_PRIVATE(NotificationWidget)

public:
    static constexpr int FadeInDuration = 150; // ms
    static constexpr int FadeOutDuration = 1000; // ms

    explicit NotificationWidget(QWidget *parent = nullptr);
    ~NotificationWidget() override;

    double opacity() const;
    QString text() const;
    void setText(const QString &text);
    // Milliseconds from show to the fade-out; 0 keeps it until it is hidden.
    double displayTime() const;
    void setDisplayTime(double milliseconds);

public slots:
    void setOpacity(double opacity);
    void setStartOpacity(double opacity);
    void setEndOpacity(double opacity);
    void show();

private slots:
    void hide();
    void hideAnimation();

private:
    QScopedPointer<NotificationWidgetPrivate> d_ptr;
};

} // namespace Veltrane
