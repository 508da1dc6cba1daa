/*
 * Sends real UDP datagrams over loopback to a started receiver and checks which of them come out
 * as beaconReceived signals. The fixture owns the port, the receiver and a signal spy;
 * beaconsFrom() sends the datagram under test and then a marker, so a dropped datagram can be told
 * from a slow one without waiting for a timeout. Small helpers alter a valid datagram and either
 * keep or recompute its checksum, which lets a case break one rule at a time. Signals arrive only
 * while the event loop runs, so the tests wait through the spy or qWaitFor. Tests about a failed
 * bind, a shared port or the simulated controller build their own receivers.
 */
#include "state/beaconreceiver.h"

#include "beacontestsupport.h"
#include "controllersim.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// beaconsFrom() recognises the end of its wait by this name, so a datagram that is expected to be
// accepted there must carry another one.
const QByteArray marker = beaconDatagram("marker", "", 1);

// A started receiver on a port of its own, fed by unicast datagrams to 127.0.0.1.
class BeaconReceiverTest : public ::testing::Test
{
protected:
    // The spy is connected before start(), so it misses no beacon. A constructor cannot use
    // ASSERT_TRUE, which returns from the function, hence EXPECT_TRUE.
    BeaconReceiverTest() : port(freeUdpPort()), receiver(port), spy(&receiver, &BeaconReceiver::beaconReceived)
    {
        EXPECT_TRUE(receiver.start());
    }

    // The beacons datagram yields: it is sent, then a marker beacon, which
    // comes after it on loopback.
    QList<Beacon> beaconsFrom(const QByteArray &datagram)
    {
        // Without this the marker left by the previous call would end the wait at once.
        spy.clear();
        EXPECT_TRUE(sendDatagram(datagram, port));
        EXPECT_TRUE(sendDatagram(marker, port));
        // The emptiness test has to come first, because last() reads the final signal without
        // checking that there is one.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !spy.isEmpty() && last().name() == QLatin1String("marker"); },
                                    5000));
        QList<Beacon> beacons;
        // Leaves out the final signal, the marker: with two signals recorded only index 0 is
        // returned, and with the marker alone the list is empty.
        for (int i = 0; i + 1 < spy.count(); ++i)
            beacons << spy.at(i).at(0).value<Beacon>();
        return beacons;
    }

    // Needs at least one recorded signal.
    Beacon last() const { return spy.last().at(0).value<Beacon>(); }

    // Members are initialised in this order: the receiver takes the port, and the spy takes the
    // receiver. Reordering them would hand an uninitialised port to the receiver.
    quint16 port;
    BeaconReceiver receiver;
    QSignalSpy spy;
};

// Works on its own copy, and overwrites exactly as many bytes as it is given, so the length stays
// the same as long as the replacement ends inside the datagram.
QByteArray with(QByteArray datagram, int offset, const QByteArray &replacement)
{
    return datagram.replace(offset, replacement.size(), replacement);
}

// The datagram with its checksum made right again.
QByteArray sealed(const QByteArray &datagram)
{
    // The copy has no bound of its own, so the datagram must not be longer than the array; the
    // cases below pass 128 bytes.
    BeaconBytes raw{};
    std::copy(datagram.begin(), datagram.end(), raw.begin());
    sealBeacon(raw);
    return bytes(raw);
}

// Shifts the stored checksum by delta and leaves the rest alone. A stored 00 00 02 e8 (744) with
// delta 1 becomes 00 00 02 e9; a delta of -1 turns into 0xffffffff, and the unsigned addition
// wraps round to 743.
QByteArray checksumPlus(const QByteArray &datagram, int delta)
{
    quint32 sum = 0;
    // The quint8 cast matters where char is signed: a byte such as 0xe8 would otherwise be
    // sign-extended and set the bits above it.
    for (int i = 20; i < 24; ++i)
        sum = (sum << 8) | quint8(datagram[i]);
    sum += quint32(delta);
    const char word[] = {char(sum >> 24), char(sum >> 16), char(sum >> 8), char(sum)};
    // The length is given because the word usually holds zero bytes, at which a C string would
    // end.
    return with(datagram, 20, QByteArray(word, 4));
}

} // namespace

TEST_F(BeaconReceiverTest, AcceptsOnlyDatagramsThatHoldTogether)
{
    const QByteArray valid = beaconDatagram("Mast 1", "HW-7", 50051);
    struct Case
    {
        const char *what;
        QByteArray datagram;
        bool accepted;
        QString name;
        QString hardwareId;
        quint16 port;
    };
    // Fills offsets 24 to 55, so no zero byte ends the name; one character is given up and 31 are
    // reported.
    const QByteArray name32 = sealed(with(valid, 24, QByteArray(32, 'x')));
    // Accepted rows differ from valid only in ways the receiver tolerates. Bytes 60 and 127 are
    // not reported but count in the checksum, whereas bytes 0 to 7 and 16 to 19 do not. In the row
    // that runs to the end, the id takes 32 + 8 = 40 characters and overlaps the port word "ABCD",
    // whose low half "CD" is 0x4344.
    const Case cases[] = {
        {"valid", valid, true, "Mast 1", "HW-7", 50051},
        {"one byte short", valid.left(127), false, {}, {}, 0},
        {"one byte long", valid + '\0', false, {}, {}, 0},
        {"empty", QByteArray(), false, {}, {}, 0},
        {"total length 127", sealed(with(valid, 8, QByteArray::fromHex("0000007f"))), false, {}, {}, 0},
        {"total length 129", sealed(with(valid, 8, QByteArray::fromHex("00000081"))), false, {}, {}, 0},
        {"payload length 103", sealed(with(valid, 12, QByteArray::fromHex("00000067"))), false, {}, {}, 0},
        {"payload length 105", sealed(with(valid, 12, QByteArray::fromHex("00000069"))), false, {}, {}, 0},
        {"length words swapped",
         sealed(with(with(valid, 8, QByteArray::fromHex("00000068")), 12, QByteArray::fromHex("00000080"))), false,
         {}, {}, 0},
        {"checksum one more", checksumPlus(valid, 1), false, {}, {}, 0},
        {"checksum one less", checksumPlus(valid, -1), false, {}, {}, 0},
        {"unread field changed, checksum kept", with(valid, 60, "x"), false, {}, {}, 0},
        {"unused word changed, checksum kept", with(valid, 127, "x"), false, {}, {}, 0},
        {"unread field changed, checksum fixed", sealed(with(valid, 60, "x")), true, "Mast 1", "HW-7", 50051},
        {"ignored header bytes", with(with(valid, 0, "ABCDEFGH"), 16, "WXYZ"), true, "Mast 1", "HW-7", 50051},
        {"name of 31 bytes", sealed(with(valid, 24, QByteArray(31, 'n'))), true, QString(31, 'n'), "HW-7", 50051},
        {"name of 32 bytes, no terminator", name32, true, QString(31, 'x'), "HW-7", 50051},
        {"hardware id of 32 bytes, no terminator", sealed(with(valid, 88, QByteArray(32, 'h'))), true, "Mast 1",
         QString(32, 'h'), 50051},
        {"hardware id running to the end",
         sealed(with(with(valid, 88, QByteArray(32, 'h')), 120, "ABCDEFGH")), true, "Mast 1",
         QString(32, 'h') + "ABCDEFGH", quint16(0x4344)},
        {"port word 00 01 c3 83", sealed(with(valid, 120, QByteArray::fromHex("0001c383"))), true, "Mast 1", "HW-7",
         50051},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Beacon> beacons = beaconsFrom(c.datagram);
        // Stops the test on a wrong count, so first() below is never called on an empty list.
        ASSERT_EQ(beacons.size(), c.accepted ? 1 : 0);
        if (!c.accepted)
            continue;
        const Beacon &beacon = beacons.first();
        EXPECT_EQ(beacon.name(), c.name);
        EXPECT_EQ(beacon.hardwareId(), c.hardwareId);
        EXPECT_EQ(beacon.port(), c.port);
        EXPECT_EQ(beacon.address(), QHostAddress(QHostAddress::LocalHost));
        EXPECT_TRUE(beacon.lastSeen().isValid());
    }
}

TEST_F(BeaconReceiverTest, TakesTheSenderAddressAndTheAnnouncedPort)
{
    // The content may name another machine; the beacon is where it came from,
    // and its port is the RPC port inside, not the UDP source port.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(sendDatagram(beaconDatagram("192.168.7.7", "", 50051), port));
    ASSERT_TRUE(spy.wait(5000));
    const Beacon beacon = last();
    EXPECT_EQ(beacon.toString(), QStringLiteral("127.0.0.1:50051"));
    // The beacon is stamped by the local clock when it is heard, so its time must lie between the
    // send and now.
    EXPECT_GE(beacon.lastSeen(), before);
    EXPECT_LE(beacon.lastSeen(), QDateTime::currentDateTime());
}

TEST_F(BeaconReceiverTest, DrainsABurstInOrder)
{
    // All 20 are sent before the event loop runs again, so several can be waiting at one readyRead
    // and the receiver must read until none is left. The ports 1000 to 1019 number them, which
    // exposes a lost, doubled or reordered one.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(sendDatagram(beaconDatagram("burst", "", quint16(1000 + i)), port));
    ASSERT_TRUE(QTest::qWaitFor([this] { return spy.count() == 20; }, 5000));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(spy.at(i).at(0).value<Beacon>().port(), 1000 + i);
}

TEST_F(BeaconReceiverTest, StopsAndStartsAgain)
{
    EXPECT_TRUE(receiver.stop());
    // Stopping a stopped receiver counts as success.
    EXPECT_TRUE(receiver.stop());
    // The result is not checked, since nobody is listening.
    sendDatagram(beaconDatagram("unheard", "", 1), port);
    ASSERT_TRUE(receiver.start());
    ASSERT_TRUE(sendDatagram(beaconDatagram("heard", "", 2), port));
    ASSERT_TRUE(spy.wait(5000));
    // Looks at the first signal, not the last: had the datagram sent while stopped been kept, it
    // would come up here.
    EXPECT_EQ(spy.first().at(0).value<Beacon>().name(), QStringLiteral("heard"));
}

TEST_F(BeaconReceiverTest, SlotMayRestartOrStopTheReceiver)
{
    // The socket that delivered the beacon goes away inside its own readyRead.
    int restarts = 0;
    // The slot runs directly inside the receiver's emit, so start() and stop() are called while it
    // is still handling a datagram. The fixture's spy was connected earlier and has already
    // recorded the beacon by then.
    QObject::connect(&receiver, &BeaconReceiver::beaconReceived, &receiver, [&](const Beacon &beacon) {
        if (beacon.name() == QLatin1String("restart")) {
            ++restarts;
            receiver.start();
        } else if (beacon.name() == QLatin1String("stop")) {
            receiver.stop();
        }
    });
    ASSERT_TRUE(sendDatagram(beaconDatagram("restart", "", 1), port));
    ASSERT_TRUE(spy.wait(5000));
    ASSERT_TRUE(sendDatagram(beaconDatagram("after", "", 2), port));
    // Shows that the socket opened by the restart really listens. last() is valid here because the
    // restart beacon is already recorded.
    ASSERT_TRUE(QTest::qWaitFor([this] { return last().name() == QLatin1String("after"); }, 5000));
    // A second restart would mean the same datagram was delivered again after the socket was
    // replaced.
    EXPECT_EQ(restarts, 1);

    ASSERT_TRUE(sendDatagram(beaconDatagram("stop", "", 3), port));
    ASSERT_TRUE(QTest::qWaitFor([this] { return last().name() == QLatin1String("stop"); }, 5000));
    // Runs pending deferred deletions while the receiver is still alive, so trouble from deleting
    // an object late shows up in this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BeaconReceiverBind, FailedBindIsReportedAndRetried)
{
    const quint16 port = freeUdpPort();
    auto blocker = std::make_unique<QUdpSocket>();
    // DontShareAddress makes the bind exclusive, so the receiver's own bind to this port has to
    // fail.
    ASSERT_TRUE(blocker->bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));

    BeaconReceiver receiver(port);
    EXPECT_EQ(receiver.port(), port);
    EXPECT_TRUE(receiver.stop()); // before any start
    QSignalSpy spy(&receiver, &BeaconReceiver::beaconReceived);
    {
        // Captures only what the failing start logs.
        LogCapture log;
        EXPECT_FALSE(receiver.start());
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to bind socket with error: ")));
    }

    // Destroying the blocker closes its socket and frees the port. The same receiver must then
    // start, so a failed bind may leave nothing behind that prevents another try.
    blocker.reset();
    ASSERT_TRUE(receiver.start());
    ASSERT_TRUE(sendDatagram(beaconDatagram("retried", "", 9), port));
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.last().at(0).value<Beacon>().name(), QStringLiteral("retried"));
}

TEST(BeaconReceiverShare, TwoReceiversShareThePort)
{
    // Two clients on one machine both listen for the group's beacons.
    const quint16 port = freeUdpPort();
    BeaconReceiver first(port), second(port);
    ASSERT_TRUE(first.start());
    // This bind would fail if the first receiver held the port exclusively. Only the binding is
    // checked, not which of the two gets a unicast datagram.
    ASSERT_TRUE(second.start());
}

TEST(SimulatedControllerBeacon, ReachesTheReceiver)
{
    const quint16 port = freeUdpPort();
    BeaconReceiver receiver(port);
    ASSERT_TRUE(receiver.start());
    QSignalSpy spy(&receiver, &BeaconReceiver::beaconReceived);

    ControllerSimOptions options;
    options.username = "operator";
    options.password = "throwaway";
    options.rateHz = 0;
    options.name = "Mast 3";
    // Unicast to loopback, so the test does not depend on multicast being available.
    options.beacon = BeaconTarget{"127.0.0.1", port};
    options.beaconInterval = std::chrono::milliseconds(50);
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());

    // Waiting for two beacons shows that the controller repeats them; at 50 ms apart this ends
    // well within the limit.
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() >= 2; }, 5000));
    const Beacon beacon = spy.first().at(0).value<Beacon>();
    const QString rpcPort = QString::fromStdString(sim.address()).section(QLatin1Char(':'), -1);
    EXPECT_EQ(beacon.toString(), QStringLiteral("127.0.0.1:") + rpcPort);
    EXPECT_EQ(beacon.name(), QStringLiteral("Mast 3"));
    EXPECT_EQ(beacon.hardwareId(), QStringLiteral("SIM-") + rpcPort);
    EXPECT_GE(sim.beaconsSent(), 2);
}

TEST_F(BeaconReceiverTest, DroppedDatagramsLeaveOnlyAnOptionalDebugLine)
{
    {
        LogCapture log;
        // One byte short, so it is dropped. With the default rules nothing may be logged, or stray
        // traffic could flood the log.
        EXPECT_TRUE(beaconsFrom(marker.left(127)).isEmpty());
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    }
    // Filter rules apply to the whole process, so they are cleared again at the end of the test.
    QLoggingCategory::setFilterRules(QStringLiteral("veltrane.beacons.debug=true"));
    {
        LogCapture log;
        // The size is right and only the checksum is off by one, so the line must give the
        // checksum as the reason.
        EXPECT_TRUE(beaconsFrom(checksumPlus(marker, 1)).isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Dropped a datagram of 128 bytes from 127.0.0.1: wrong checksum")))
            << log.messages().join('\n').toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
}
