#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRadioButton>
#include <QString>

namespace Veltrane {

// One receiver channel's AGC level as a vertical bar that is also an
// auto-exclusive selector: the whole surface is clickable, a left double
// click emits doubleClicked, and the colour tells the acquisition state
// (brighter while checked). The setters only store; the owner repaints,
// with refresh() to repaint only what changed since the last paint.
class AgcMeterButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit AgcMeterButton(QWidget *parent = nullptr);

    QString name() const { return m_name; }
    double maximum() const { return m_maximum; }
    double level() const { return m_level; }
    bool acquireEnabled() const { return m_acquireEnabled; }
    bool saturated() const { return m_saturated; }
    bool aboveThreshold() const { return m_aboveThreshold; }
    bool inHysteresis() const { return m_inHysteresis; }
    bool receiverConnected() const { return m_receiverConnected; }

    // The bar's colour for the flags and the checked state.
    QColor barColor() const;
    // The part of the bar left empty, 0 to 1 (1 for a maximum of 0 or less).
    double emptyFraction() const;

signals:
    void doubleClicked();

public slots:
    // Schedules a repaint of what changed since the last paint: the band
    // between the bar's old and new top when only the level moved, the
    // whole button for any other change; nothing when nothing did.
    void refresh();

    void setName(const QString &name);
    void setLevel(double level);
    void setAcquireEnabled(bool enabled);
    void setSaturated(bool saturated);
    void setAboveThreshold(bool aboveThreshold);
    void setInHysteresis(bool inHysteresis);
    void setMaximum(double max);
    void setReceiverConnected(bool connected);

protected:
    bool hitButton(const QPoint &pos) const override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What a paint shows, but for the level.
    struct Look
    {
        QColor color;
        bool checked = false;
        QString name;
        bool receiverConnected = false;

        bool operator==(const Look &other) const
        {
            return color == other.color && checked == other.checked && name == other.name
                && receiverConnected == other.receiverConnected;
        }
    };
    Look look() const;
    // The top of the bar, in pixels from the widget's top.
    double barTop() const;
    QRegion changedArea() const;
    void layOutName();

    QString m_name = QStringLiteral("Channel");
    double m_maximum = 200.0;
    bool m_acquireEnabled = false;
    bool m_saturated = false;
    bool m_aboveThreshold = false;
    bool m_inHysteresis = false;
    double m_level = 0;
    bool m_receiverConnected = false;
    QIcon m_icon;
    // The icon drawn once, at the screen's resolution.
    QPixmap m_iconPicture;

    // What the last paint showed; all of it is to be painted after a
    // resize or a change of font or style.
    Look m_painted;
    double m_paintedTop = 0;
    bool m_stale = true;

    // The name as drawn (elided to its room), in its font, with its extent;
    // laid out again at the first paint after it became stale.
    bool m_nameStale = true;
    QFont m_nameFont;
    QString m_nameShown;
    int m_nameLength = 0;
    int m_nameHeight = 0;
};

} // namespace Veltrane
