#pragma once

#include <QPushButton>
#include <QString>

class QTimer;

namespace Veltrane {

// A push button that flashes: while flashing, its dynamic property "flash"
// alternates every second between the level ("error", "warning", "moving")
// and the empty text, and the style sheet colours it by that property.
class NotificationButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int FlashInterval = 1000; // ms

    explicit NotificationButton(QWidget *parent = nullptr);
    explicit NotificationButton(const QString &text, QWidget *parent = nullptr);

    bool isFlashing() const;
    void setFlashing(bool on);
    QString level() const;
    // Takes effect at the next flash that shows the level.
    void setLevel(const QString &level);

private slots:
    void onFlash();

private:
    void init();

    QTimer *m_timer = nullptr;
    bool m_flashing = false;
    bool m_phase = false;
    QString m_level;
    QString m_idle;
};

} // namespace Veltrane
