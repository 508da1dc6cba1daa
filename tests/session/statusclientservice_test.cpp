#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/guipacing.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"

#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <qcustomplot.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

class StatusServiceTest : public ClientTest
{
protected:
    StatusServiceTest()
    {
        status = addService<StatusClientService>();
        fake.eventStream(path("Status", "GetStatus"));
    }

    void push(qint64 time)
    {
        StatusProto::Status message;
        message.set_time(time);
        fake.push(path("Status", "GetStatus"), message);
    }

    // Counts, on the completion-queue thread, the statuses the service
    // emits from now on.
    void countTaken()
    {
        QObject::connect(status.data(), &StatusClientService::statusReceived, &hook,
                         [this](const StatusProto::Status &) { ++taken; }, Qt::DirectConnection);
    }

    // Waits until count statuses were taken, running no event on this
    // thread: none of them is handed over meanwhile.
    bool waitTaken(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (taken < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return taken == count;
    }

    QSharedPointer<StatusClientService> status;
    std::atomic<int> taken{0};
    QObject hook; // ends the count's connection first
};

} // namespace

TEST_F(StatusServiceTest, StreamedStatusesReachTheModelInOrder)
{
    ASSERT_TRUE(connectAndWait());
    QSignalSpy received(status.data(), &StatusClientService::statusReceived);
    // Resets the model: not counted below.
    ASSERT_TRUE(restartStreamsAndWait(path("Status", "GetStatus")));

    QVector<qint64> seen;
    QObject context; // ends the connection before `seen` goes
    StatusModel *model = appData->statusModel().data();
    QObject::connect(model, &StatusModel::statusReceived, &context,
                     [&seen, model] { seen.append(model->status().time()); });

    constexpr int count = 50;
    for (int i = 1; i <= count; ++i) {
        StatusProto::Status message;
        message.set_time(1000 + i);
        fake.push(path("Status", "GetStatus"), message);
    }
    ASSERT_TRUE(waitUntil([&] { return seen.size() == count; }))
        << seen.size() << " seen, " << received.count() << " received";
    EXPECT_EQ(received.count(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(seen[i], 1001 + i);
}

// What the GUI thread was handling when each status reached the model: the
// event's number among the posted calls and timers it handled, and its
// type. Statuses handed over together share the number.
class Deliveries : public QObject
{
public:
    explicit Deliveries(StatusModel *model)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QObject::connect(model, &StatusModel::statusReceived, this, [this, model] {
            if (model->hasControllerStatus())
                all.push_back({model->status().time(), m_event, m_type, m_clock.nsecsElapsed()});
        });
        m_clock.start();
    }

    struct Delivery
    {
        qint64 time; // the status's
        int event;
        QEvent::Type type;
        qint64 atNs;
    };
    std::vector<Delivery> all;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::Timer) {
            ++m_event;
            m_type = event->type();
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    int m_event = 0;
    QEvent::Type m_type = QEvent::None;
};

// At the controller's pace, 100 a second: every status reaches the model
// and its history, in order, handed over in batches at most one every
// 33 ms, so that the GUI thread wakes a third as often as statuses come.
TEST_F(StatusServiceTest, StatusesAtTheControllersPaceReachTheModelInBatches)
{
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(path("Status", "GetStatus")));
    StatusModel *model = appData->statusModel().data();
    Deliveries deliveries(model);

    constexpr int count = 60;
    std::thread controller([this] {
        for (int i = 1; i <= count; ++i) {
            StatusProto::Status message;
            message.set_time(1000000 + 10 * i);
            message.add_axis()->set_positionactual(i);
            message.add_axis();
            message.mutable_track()->add_channels();
            fake.push(path("Status", "GetStatus"), message);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool all = waitUntil([&] { return deliveries.all.size() >= count; });
    controller.join();
    ASSERT_TRUE(all) << deliveries.all.size();

    // Every one in the history, in order.
    const QSharedPointer<QCPGraphDataContainer> positions = model->historyData(2);
    ASSERT_EQ(positions->size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(positions->at(i)->key, (1000000 + 10 * (i + 1)) / 1000.0) << i;
        EXPECT_EQ(positions->at(i)->value, i + 1) << i;
    }
    // Handed over together in one event each: the first after the quiet of
    // a new stream at once, each further batch at least the hold (33 ms,
    // a coarse timer's 5 % less) after the one before, however late.
    EXPECT_EQ(deliveries.all.front().type, QEvent::MetaCall);
    const Deliveries::Delivery *batch = &deliveries.all.front();
    for (const Deliveries::Delivery &d : deliveries.all) {
        if (d.event == batch->event)
            continue;
        EXPECT_GE(d.atNs - batch->atNs, 31000000) << d.time;
        batch = &d;
    }
}

// Statuses that come while a batch is held reach the model together, in
// order, in one wake-up when the hold is over.
TEST_F(StatusServiceTest, StatusesThatComeDuringTheHoldAreHandedOverTogetherAfterIt)
{
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(path("Status", "GetStatus")));
    StatusModel *model = appData->statusModel().data();
    Deliveries deliveries(model);
    countTaken();

    push(5000);
    ASSERT_TRUE(waitUntil([&] { return model->status().time() == 5000; }));
    // Three more while the GUI thread runs no event: all taken, none handed
    // over yet.
    for (const qint64 time : {6000, 7000, 8000})
        push(time);
    ASSERT_TRUE(waitTaken(4));
    EXPECT_EQ(model->status().time(), 5000);
    ASSERT_TRUE(waitUntil([&] { return model->status().time() == 8000; }));

    ASSERT_EQ(deliveries.all.size(), 4u);
    std::vector<qint64> times;
    for (const Deliveries::Delivery &d : deliveries.all)
        times.push_back(d.time);
    EXPECT_EQ(times, (std::vector<qint64>{5000, 6000, 7000, 8000}));
    // The first at once; the three by the hold's timer, in one event.
    EXPECT_EQ(deliveries.all[0].type, QEvent::MetaCall);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(deliveries.all[i].type, QEvent::Timer) << i;
        EXPECT_EQ(deliveries.all[i].event, deliveries.all[1].event) << i;
    }
    EXPECT_NE(deliveries.all[1].event, deliveries.all[0].event);
    EXPECT_GE(deliveries.all[1].atNs - deliveries.all[0].atNs, 31000000);
}

// A status held for the next batch when the streams stop is dropped, as
// one queued then.
TEST_F(StatusServiceTest, AStatusHeldForTheNextBatchWhenTheStreamsStopIsDropped)
{
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(path("Status", "GetStatus")));
    StatusModel *model = appData->statusModel().data();
    countTaken();

    push(5000);
    ASSERT_TRUE(waitUntil([&] { return model->status().time() == 5000; }));
    // The next one comes while the batch holds; the GUI thread runs no
    // event until the streams have stopped.
    push(6000);
    ASSERT_TRUE(waitTaken(2));
    appData->channel()->disconnectFromHost();
    // Until a precise timer started now times out: the hold's would have
    // before it, as timers time out in the order of their deadlines.
    QTimer after;
    after.setSingleShot(true);
    after.setTimerType(Qt::PreciseTimer);
    QSignalSpy over(&after, &QTimer::timeout);
    after.start(2 * GuiPacing::StatusBatchMs);
    ASSERT_TRUE(over.wait(10000));
    EXPECT_FALSE(model->hasControllerStatus());
    EXPECT_EQ(model->status().time(), 0);
}

TEST_F(StatusServiceTest, SupportedRatesReturnTheRefusal)
{
    connectToFake();
    StatusProto::GetUdpSupportedRatesReply reply;
    reply.mutable_status()->set_code(Veltrane::ErrorNotSupported);
    reply.mutable_status()->set_description("no udp");
    reply.add_rate(10);
    reply.add_rate(50);
    fake.reply(path("Status", "GetUdpSupportedRates"), reply);
    QVector<int> rates{7};
    const Core::Status result = status->getUdpSupportedRates(rates);
    EXPECT_EQ(result.code(), Veltrane::ErrorNotSupported);
    EXPECT_EQ(result.message(), QStringLiteral("no udp"));
    EXPECT_EQ(rates, (QVector<int>{10, 50}));

    fake.fail(path("Status", "GetUdpSupportedRates"), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(status->getUdpSupportedRates(rates).code(), Veltrane::ErrorPermissionDenied);
    EXPECT_TRUE(rates.isEmpty());
}

TEST_F(StatusServiceTest, GettersAndSettersSpeakTheSchema)
{
    connectToFake();
    StatusProto::GetUdpIpAddressReply ip;
    ip.set_ip("239.1.2.3");
    fake.reply(path("Status", "GetUdpIpAddress"), ip);
    StatusProto::GetUdpTypeReply type;
    type.set_type(StatusProto::UT_Standard_V1);
    fake.reply(path("Status", "GetUdpType"), type);
    StatusProto::GetUdpEndianReply endian;
    endian.set_littleendian(true);
    fake.reply(path("Status", "GetUdpEndian"), endian);

    QString address;
    EXPECT_FALSE(static_cast<bool>(status->getUdpIpAddress(address)));
    EXPECT_EQ(address, QStringLiteral("239.1.2.3"));
    StatusProto::UdpType udpType = StatusProto::UT_Invalid;
    EXPECT_FALSE(static_cast<bool>(status->getUdpType(udpType)));
    EXPECT_EQ(udpType, StatusProto::UT_Standard_V1);
    bool little = false;
    EXPECT_FALSE(static_cast<bool>(status->getUdpEndian(little)));
    EXPECT_TRUE(little);

    for (const char *method : {"SetUdpEnable", "SetUdpIpAddress", "SetUdpPort", "SetUdpRate",
                               "SaveConfiguration"})
        fake.reply(path("Status", method), Veltrane::StatusReply());
    EXPECT_FALSE(static_cast<bool>(status->setUdpEnable(true)));
    EXPECT_TRUE(fake.lastRequest<StatusProto::SetUdpEnableRequest>(path("Status", "SetUdpEnable"))
                    .enable());
    EXPECT_FALSE(static_cast<bool>(status->setUdpIpAddress(QStringLiteral("10.0.0.9"))));
    EXPECT_EQ(fake.lastRequest<StatusProto::SetUdpIpAddressRequest>(
                      path("Status", "SetUdpIpAddress"))
                  .ip(),
              "10.0.0.9");
    EXPECT_FALSE(static_cast<bool>(status->setUdpPort(6000)));
    EXPECT_EQ(
        fake.lastRequest<StatusProto::SetUdpPortRequest>(path("Status", "SetUdpPort")).port(),
        6000);
    EXPECT_FALSE(static_cast<bool>(status->saveConfiguration({StatusProto::CI_UdpStatus, StatusProto::CI_All})));
    const auto save = fake.lastRequest<StatusProto::SaveConfigurationRequest>(
        path("Status", "SaveConfiguration"));
    ASSERT_EQ(save.items_size(), 2);
    EXPECT_EQ(save.items(0), StatusProto::CI_UdpStatus);
    EXPECT_EQ(save.items(1), StatusProto::CI_All);
}
