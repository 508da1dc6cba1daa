#pragma once

#include <QSharedPointer>
#include <QWizard>
#include <QWizardPage>

class QLabel;

namespace Veltrane {

class AppData;

// Calibrates the pedestal's azimuth offset against a reference whose true
// azimuth is known: the sun, a boresight target or a landmark. One per
// control window; it reloads the controller's stored dynamic bandwidth range
// whenever it closes, before every deliberate disconnect
// (ClientChannel::aboutToDisconnect) too. No button is default: Enter in a
// field presses nothing.
class TrueNorthWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId {
        Page_Intro = 0,
        Page_Method = 1,
        Page_Settings = 2,
        Page_Receiver = 3,
        Page_Manual = 4,
        Page_KnownLocation = 5,
        Page_FindSun = 6,
        Page_TrackSun = 7,
        Page_FindBoresight = 8,
        Page_TrackBoresight = 9,
        Page_Finish = 10,
    };

    TrueNorthWizard(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

public slots:
    int nextId() const override;

protected slots:
    void cleanup();

private:
    QSharedPointer<AppData> m_appData;
};

class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    IntroPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

private:
    QSharedPointer<AppData> m_appData;
};

class MethodPage : public QWizardPage
{
    Q_OBJECT

public:
    MethodPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

private:
    QSharedPointer<AppData> m_appData;
};

class FinishPage : public QWizardPage
{
    Q_OBJECT

public:
    FinishPage(QSharedPointer<AppData> appData, QWidget *parent = nullptr);

    void initializePage() override;

private:
    QSharedPointer<AppData> m_appData;
    QLabel *m_result = nullptr;
};

} // namespace Veltrane
