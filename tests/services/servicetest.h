#pragma once

#include "rpc/clientchannel.h"
#include "support/clienttest.h"

#include "common.pb.h"

#include <QObject>
#include <QStringList>

#include <google/protobuf/message_lite.h>

#include <functional>
#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

// Lines written by signal handlers that run queued on the test's thread, as
// receivers of the services' stream signals do.
class SignalLog
{
public:
    template <class Object, class... Args, class Format>
    void watch(Object *object, void (Object::*signal)(Args...), Format format)
    {
        QObject::connect(
            object, signal, &m_context,
            [this, format](Args... args) { m_lines << format(args...); }, Qt::QueuedConnection);
    }

    const QStringList &lines() const { return m_lines; }

    bool waitFor(int count) { return waitUntil([&] { return m_lines.size() >= count; }); }

private:
    QObject m_context;
    QStringList m_lines;
};

// One client service of type Service, registered with the real AppData and
// connected to the fake controller.
template <class Service>
class ServiceTest : public ClientTest
{
protected:
    ServiceTest()
    {
        service = addService<Service>();
        connectToFake();
    }

    ~ServiceTest() override { appData->channel()->stopAsyncStreams(); }

    // Serves path as an open event stream and subscribes the services.
    bool openEventStream(const std::string &path)
    {
        fake.eventStream(path);
        appData->channel()->startAsyncStreams();
        return fake.waitForOpenStreams(path, 1);
    }

    // Pushes every event, then marker, and waits until log holds expected
    // plus the marker's line: every event before it has been dispatched.
    template <class Event>
    void pushAndCompare(const std::string &path, const std::vector<Event> &events,
                        const Event &marker, const QString &markerLine, SignalLog &log,
                        QStringList expected)
    {
        for (const Event &event : events)
            ASSERT_EQ(fake.push(path, event), 1);
        ASSERT_EQ(fake.push(path, marker), 1);
        expected << markerLine;
        ASSERT_TRUE(log.waitFor(expected.size())) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.lines(), expected);
    }

    QSharedPointer<Service> service;
};

} // namespace Test
} // namespace Veltrane
