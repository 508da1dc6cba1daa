#pragma once

// The true-north wizard's pages between the method and the finish.

#include "core/status.h"
#include "state/streamgate.h"

#include "common.pb.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWizardPage>

#include <cstdint>
#include <initializer_list>

class QDoubleSpinBox;
class QLabel;

namespace Veltrane {

class AppData;
class SettingsDialog;
class SunButtons;

// The controller's date, time and site with the sun it computes from them;
// opens the settings dialog at the page that corrects them.
class SettingsPage : public QWizardPage
{
    Q_OBJECT

public:
    SettingsPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~SettingsPage() override;

protected slots:
    void onSettings();
    void onDateTimeChanged(int64_t timestamp);
    void onLocationChanged(double lat, double lon, double alt);
    void onSunChanged(double az, double el);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The date and time of a status of the controller; none while no
    // status is known (before the first, after a stream restart).
    void onStatusTime(int64_t timestamp);
    // A value that could not be read: no number, disabled, and why.
    static void showUnread(std::initializer_list<QLabel *> labels, const Core::Status &read);
    static void showValue(QLabel *label, const QString &text);

    QSharedPointer<AppData> m_appData;
    QPointer<SettingsDialog> m_settingsDialog;
    QLabel *m_date = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_latitude = nullptr;
    QLabel *m_longitude = nullptr;
    QLabel *m_altitude = nullptr;
    QLabel *m_sunAz = nullptr;
    QLabel *m_sunEl = nullptr;
    StreamGate m_events;
};

// The receiver channel panel, to pick the tracking channel and its gain.
class ReceiverPage : public QWizardPage
{
    Q_OBJECT

public:
    ReceiverPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

private:
    QSharedPointer<AppData> m_appData;
};

// Holds the operator until both axes are in manual mode.
class ManualPage : public QWizardPage
{
    Q_OBJECT

public:
    ManualPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

    bool isComplete() const override;

protected slots:
    void onAxisModeChanged(Veltrane::Axis axis, Veltrane::AxisOpMode mode);

private:
    QSharedPointer<AppData> m_appData;
    bool m_azManual = false;
    bool m_elManual = false;
};

// The offset from a landmark of known azimuth.
class KnownLocationPage : public QWizardPage
{
    Q_OBJECT

public:
    KnownLocationPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

protected slots:
    void movePosition();
    void setOffset();

private:
    QSharedPointer<AppData> m_appData;
    QDoubleSpinBox *m_landmarkAz = nullptr;
    QDoubleSpinBox *m_el = nullptr;
    QDoubleSpinBox *m_az = nullptr;
};

// The offset from the sun, pointed at by hand.
class FindSunPage : public QWizardPage
{
    Q_OBJECT

public:
    FindSunPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

protected slots:
    void moveSun();
    void movePosition();
    void setOffset();
    void onSunChanged(double az, double el);

private:
    QSharedPointer<AppData> m_appData;
    QLabel *m_sunAz = nullptr;
    QLabel *m_sunEl = nullptr;
    SunButtons *m_sunButtons = nullptr;
    QDoubleSpinBox *m_el = nullptr;
    QDoubleSpinBox *m_az = nullptr;
    StreamGate m_events;
};

// The offset from the sun while the tracking loop holds it; the dynamic
// bandwidth range is narrowed each time it is entered (the wizard's Next on
// the find page).
class TrackSunPage : public QWizardPage
{
    Q_OBJECT

public:
    TrackSunPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

    // Narrows the controller's dynamic bandwidth range for tracking the sun;
    // false, reported, when the controller refused it.
    bool narrowRange();

signals:
    // The wizard's clean-up has the range to load back.
    void rangeNarrowed();

protected slots:
    void moveSun();
    void setOffset();
    void onSunChanged(double az, double el);

private:
    QSharedPointer<AppData> m_appData;
    QLabel *m_sunAz = nullptr;
    QLabel *m_sunEl = nullptr;
    SunButtons *m_sunButtons = nullptr;
    StreamGate m_events;
};

// The offset from a boresight target of known position ("boresight.az",
// "boresight.el").
class FindBoresightPage : public QWizardPage
{
    Q_OBJECT

public:
    FindBoresightPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

protected slots:
    void moveBoresight();
    void movePosition();
    void setOffset();

private:
    QSharedPointer<AppData> m_appData;
    QDoubleSpinBox *m_boresightEl = nullptr;
    QDoubleSpinBox *m_boresightAz = nullptr;
    QDoubleSpinBox *m_el = nullptr;
    QDoubleSpinBox *m_az = nullptr;
};

// The offset from the boresight target while tracking it.
class TrackBoresightPage : public QWizardPage
{
    Q_OBJECT

public:
    TrackBoresightPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

    void initializePage() override;

protected slots:
    void moveBoresight();
    void setOffset();

private:
    QSharedPointer<AppData> m_appData;
    QLabel *m_az = nullptr;
    QLabel *m_el = nullptr;
};

} // namespace Veltrane
