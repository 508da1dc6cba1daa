/*
 * Builds the surroundings of a client test: a working directory with the test CA, a running fake
 * controller and an AppData whose channel connects to it. The waiting helpers either run the event
 * loop, so signals and timers get through, or only sleep, so queued work stays queued. Teardown
 * shuts AppData down before the fake and the directory go.
 */
#include "support/clienttest.h"

#include "rpc/clientchannel.h"

#include <QDir>
#include <QtTest/QTest>

#include <chrono>
#include <thread>

namespace Veltrane {
namespace Test {

CaDirectory::CaDirectory(const TestPki *pki) : m_previous(QDir::currentPath())
{
    if (pki)
        pki->writeCaCert(m_dir.filePath(QStringLiteral("ca.crt")).toStdString());
    QDir::setCurrent(m_dir.path());
}

// The body runs before m_dir is destroyed, so the process has left the temporary folder by the
// time it is removed.
CaDirectory::~CaDirectory()
{
    QDir::setCurrent(m_previous);
}

StatusReply statusReply(StatusCode code, const std::string &description)
{
    StatusReply reply;
    reply.set_code(code);
    reply.set_description(description);
    return reply;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool waitQueued(const std::function<bool()> &condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

DrivenClock::DrivenClock(int intervalMs, Qt::TimerType type)
{
    m_timer.setTimerType(type);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
    m_timer.start();
}

// Counts from construction, not from this call: after 3 ticks, asking for 5 waits for two more.
bool DrivenClock::waitForTicks(int count)
{
    return waitUntil([this, count] { return m_ticks >= count; });
}

ClientTest::ClientTest()
{
    EXPECT_TRUE(fake.start());
    appData = QSharedPointer<AppData>::create();
}

ClientTest::~ClientTest()
{
    // As the program ends: the background tasks done and what they handed
    // back let go of, while the application object is whole.
    if (appData)
        appData->shutdown();
    appData.reset();
}

void ClientTest::connectToFake()
{
    appData->channel()->connectToHost(QString::fromStdString(fake.address()));
}

bool ClientTest::connectAndWait(int timeoutMs)
{
    connectToFake();
    return waitUntil([this] { return appData->channel()->isConnected(); }, timeoutMs);
}

bool ClientTest::restartStreamsAndWait(const std::string &method)
{
    // Read before the restart, or the new call might already be counted and the wait would expect
    // one too many. With 1 call so far, it waits for the second.
    const int calls = fake.callCount(method);
    appData->channel()->restartAsyncStreams();
    return fake.waitForCall(method, calls + 1) && fake.waitForNewestStreamOnly(method);
}

SignalJournal::SignalJournal(ClientChannel *channel)
{
    // m_context as receiver ends the connections with the journal, so a channel that outlives it
    // cannot call into a dead object.
    QObject::connect(channel, &ClientChannel::onConnected, &m_context,
                     [this] { m_names << QStringLiteral("connected"); });
    QObject::connect(channel, &ClientChannel::onDisconnected, &m_context,
                     [this] { m_names << QStringLiteral("disconnected"); });
    QObject::connect(channel, &ClientChannel::onStreamsStarted, &m_context,
                     [this] { m_names << QStringLiteral("started"); });
    QObject::connect(channel, &ClientChannel::onStreamsStopped, &m_context,
                     [this] { m_names << QStringLiteral("stopped"); });
}

// A name recorded earlier counts too, so call clear() first to wait for a fresh signal.
bool SignalJournal::waitFor(const QString &name, int timeoutMs)
{
    return waitUntil([&] { return m_names.contains(name); }, timeoutMs);
}

std::string ClientTest::path(const char *service, const char *method)
{
    return std::string("/Veltrane.Norvastile.Proto.") + service + ".GrpcService/" + method;
}

} // namespace Test
} // namespace Veltrane
