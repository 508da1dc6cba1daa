#pragma once

#include <QSharedPointer>
#include <QWizard>
#include <QWizardPage>

class QLabel;

namespace Veltrane {

class AppData;

// Calibrates the pedestal's azimuth offset against a reference whose true
// azimuth is known: the sun, a boresight target or a landmark. One per
// control window. It loads the controller's stored dynamic bandwidth range
// back whenever it closes, before every deliberate disconnect
// (ClientChannel::aboutToDisconnect) too, and when the log-in is lost
// (AuthClientService::aboutToLoseLogin), while the controller still takes
// the access token; a load refused is reported, naming the controller, and
// on the way out of the session the report outlives it. If the same session goes on
// after a new log-in, it narrows the range again as it was. No button is
// default: Enter in a field presses nothing.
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

public:
    // Next from the find sun page narrows the bandwidth range; a refusal
    // keeps the operator there.
    bool validateCurrentPage() override;

protected slots:
    void cleanup();

private:
    // Loads the stored range back while connected; reports a refusal, on
    // the way out of the session (wayOut) beyond its end.
    void restoreRange(bool wayOut);
    void onLoginLost();
    void onStreamsStarted();

    QSharedPointer<AppData> m_appData;
    // The sun tracking page narrowed the range since it was last loaded back.
    bool m_narrowed = false;
    // Closing as a deliberate disconnect is announced.
    bool m_wayOut = false;
    // Loaded back as the log-in was lost in this session, nothing narrowed
    // since: the clean-up has nothing left to undo.
    bool m_restoredAtLoss = false;
    bool m_narrowAgain = false;
    quint64 m_lossSession = 0;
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
