#pragma once

#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class DialReadout;
class TrackError;

// The tracking error of the active channel on the two-axis meter, with the
// azimuth and elevation errors as numbers while the channel's strobes are
// valid. Without a status of the controller (before the first, after the
// link went) the meter is inactive and shows no numbers, nor the beamwidth
// rings. Shows only; sends nothing.
class TrackErrorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TrackErrorPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~TrackErrorPanel() override;

    TrackError *meter() const { return m_meter; }
    int channel() const { return m_channel; }

    // Shows channel when the current status has an entry for it.
    void setActiveChannel(int channel);
    void onStrobesActiveChanged(int channel, bool active);
    void onErrorChanged(int channel, double az, double el);

public slots:
    void onStreamsStarted();
    void onShow45AxisChanged();

private slots:
    void showStatus();

private:
    bool statusKnown() const;

    QSharedPointer<AppData> m_appData;
    int m_channel = 0;
    bool m_valid = false;
    TrackError *m_meter;
    DialReadout *m_az;
    DialReadout *m_el;
};

} // namespace Veltrane
