#pragma once

#include <QIcon>
#include <QRadioButton>
#include <QString>

namespace Veltrane {

// One receiver channel's AGC level as a vertical bar that is also an
// auto-exclusive selector: the whole surface is clickable, a left double
// click emits doubleClicked, and the colour tells the acquisition state
// (brighter while checked). The setters only store; the owner repaints.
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

private:
    QString m_name = QStringLiteral("Channel");
    double m_maximum = 200.0;
    bool m_acquireEnabled = false;
    bool m_saturated = false;
    bool m_aboveThreshold = false;
    bool m_inHysteresis = false;
    double m_level = 0;
    bool m_receiverConnected = false;
    QIcon m_icon;
};

} // namespace Veltrane
