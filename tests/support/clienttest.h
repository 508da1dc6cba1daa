#pragma once

#include "fakecontroller.h"
#include "support/settingssandbox.h"

#include "service/servicemanager.h"
#include "state/appdata.h"

#include "common.pb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace Veltrane {

class ClientChannel;

namespace Test {

// Makes a fresh folder the working directory while it lives, holding the
// test CA's certificate as "ca.crt" (the file the client channel reads).
class CaDirectory
{
public:
    explicit CaDirectory(const TestPki *pki = &TestPki::trusted());
    ~CaDirectory();

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// A StatusReply as the controller sends it.
StatusReply statusReply(StatusCode code, const std::string &description = std::string());

// Processes events until condition holds or timeoutMs passes.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
// Waits until condition holds or timeoutMs passes without processing
// events: what another thread sends the GUI thread meanwhile stays queued.
bool waitQueued(const std::function<bool()> &condition, int timeoutMs = 10000);

// A clock the test drives: a timer of its own in the GUI thread, whose
// timeouts it counts. The program's timers of the same thread come in the
// order they are due, however late a loaded machine runs them, so what
// they do can be counted against it instead of against a time.
class DrivenClock
{
public:
    explicit DrivenClock(int intervalMs, Qt::TimerType type = Qt::CoarseTimer);

    int ticks() const { return m_ticks; }
    // Processes events until it has ticked count times in all.
    bool waitForTicks(int count);

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Records the client channel's four signals, by name ("connected",
// "disconnected", "started", "stopped"), in the order they come.
class SignalJournal
{
public:
    explicit SignalJournal(ClientChannel *channel);

    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }
    bool waitFor(const QString &name, int timeoutMs = 10000);

private:
    QObject m_context;
    QStringList m_names;
};

// A client against a fake controller over TLS: private settings store, the
// test CA in the working directory, a running fake and the real AppData with
// its service manager and client channel.
class ClientTest : public ::testing::Test
{
public:
    // "/Veltrane.Norvastile.Proto.<service>.GrpcService/<method>"
    static std::string path(const char *service, const char *method);

protected:
    ClientTest();
    ~ClientTest() override;

    // Creates a service with the shared AppData and registers it.
    template <class T>
    QSharedPointer<T> addService()
    {
        auto service = QSharedPointer<T>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(service);
        return service;
    }

    void connectToFake();
    // Connects and waits for the channel's first poll to see it ready.
    bool connectAndWait(int timeoutMs = 10000);
    // Restarts the channel's streams and waits until the event stream
    // `method` is open again with its new call only, so that what the fake
    // pushes next cannot go to the old call while it closes.
    bool restartStreamsAndWait(const std::string &method);

    SettingsSandbox settings;
    CaDirectory caDirectory;
    FakeController fake;
    QSharedPointer<AppData> appData;
};

} // namespace Test
} // namespace Veltrane
