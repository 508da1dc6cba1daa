/*
 * Tests the packet framework with the small protocol from testpackets.h: cloning, reading and
 * writing fields, handlers, order of delivery and the lifetime of packets. Frames mostly come from
 * writePacket() and go back in through readPacket(), which passes a decoded packet to its class
 * handler, then to the protocol's own handler if there is one, and last to the caller. Class
 * handlers are shared by the whole process, so listeners that a test connects to them must be
 * disconnected before the test's objects go away.
 */
#include "testpackets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <typeinfo>

using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketHandler;
using Veltrane::Common::IPacketPointer;
using Veltrane::Test::PositionPacket;
using Veltrane::Test::TestProtocol;
using Veltrane::Test::TestStream;
using Veltrane::Test::VersionPacket;

namespace {

// Builds the frame with a protocol of its own, so the buffer and stream of the one under test stay
// untouched. The payload is 8 + 2 + 1 = 11 bytes, and with the type and length bytes in front the
// frame has 13.
QByteArray positionFrame(double pan, short tilt, unsigned char flags)
{
    PositionPacket packet;
    packet.payload = {pan, tilt, flags};
    TestProtocol protocol;
    return protocol.writePacket(nullptr, &packet);
}

// Receives packets in its own thread, by a connection made with signature
// strings: the way that depends on the meta-type's registered spellings.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QAtomicInt received;
    QAtomicPointer<QThread> thread;
    double pan = 0.0;

public slots:
    void onPacket(QObject *, Veltrane::Common::IPacketPointer packet)
    {
        // The cast is unchecked, so this slot may only be connected to a handler that carries
        // PositionPacket.
        pan = packet.staticCast<PositionPacket>()->payload.pan;
        thread.storeRelaxed(QThread::currentThread());
        // Counted last: pan is a plain double, and this ordered increment is what makes it visible
        // to a thread that has seen the new count.
        received.fetchAndAddOrdered(1);
    }
};

// Waits at most five seconds and keeps handling the calling thread's own events meanwhile. The
// final load decides the answer, so a value that arrives just at the deadline still counts.
bool waitFor(const QAtomicInt &value, int expected)
{
    QElapsedTimer timer;
    timer.start();
    while (value.loadAcquire() < expected && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return value.loadAcquire() >= expected;
}

} // namespace

TEST(PacketTest, CloneMakesAFreshPacketOfTheSameClass)
{
    PositionPacket original;
    original.payload = {12.5, -3, 0x81};

    // clone() hands over a raw pointer that the caller owns; the scoped pointer deletes it.
    QScopedPointer<IPacket> copy(original.clone());
    ASSERT_TRUE(copy);
    // Dereferencing makes typeid give the class of the object itself, not of the pointer's
    // declared type.
    EXPECT_EQ(typeid(*copy), typeid(PositionPacket));
    EXPECT_EQ(copy->type(), 0x31u);
    EXPECT_EQ(copy->handler(), original.handler());
    EXPECT_EQ(copy->parent(), nullptr);
    const auto *position = static_cast<PositionPacket *>(copy.data());
    // A clone takes over the class but not the contents: 12.5, -3 and 0x81 must not appear in it.
    EXPECT_EQ(position->payload.pan, 0.0);
    EXPECT_EQ(position->payload.tilt, 0);
    EXPECT_EQ(position->payload.flags, 0);
    EXPECT_TRUE(copy->uri().isEmpty());
}

TEST(PacketTest, NullStreamAnswersMinusOneAndTouchesNothing)
{
    PositionPacket packet;
    packet.payload = {1.0, 2, 3};
    EXPECT_EQ(packet.write(nullptr), -1);
    EXPECT_EQ(packet.read(nullptr), -1);
    EXPECT_EQ(packet.payload.pan, 1.0);
    EXPECT_EQ(packet.payload.tilt, 2);
}

TEST(PacketTest, FieldsRoundTripAndAShortStreamFailsTheRead)
{
    PositionPacket sent;
    sent.payload = {-45.25, 1200, 0x7F};
    TestStream stream;
    ASSERT_EQ(sent.write(&stream), 0);
    const QByteArray bytes = stream.toStream();
    // Eight bytes for the double, two for the short and one for the flags, with no padding between
    // them.
    ASSERT_EQ(bytes.size(), 11);

    PositionPacket received;
    stream.fromStream(bytes);
    ASSERT_EQ(received.read(&stream), 0);
    EXPECT_EQ(received.payload.pan, -45.25);
    EXPECT_EQ(received.payload.tilt, 1200);
    EXPECT_EQ(received.payload.flags, 0x7F);

    // The last field is missing.
    stream.fromStream(bytes.left(10));
    // Ten bytes are enough for pan and tilt, so only the read of flags finds the stream empty, and
    // that alone must fail the whole packet.
    EXPECT_EQ(PositionPacket().read(&stream), -1);
}

TEST(PacketHandlerTest, OneClassHandlerPerClassForEveryCaller)
{
    PositionPacket a;
    PositionPacket b;
    VersionPacket c;
    ASSERT_NE(a.handler(), nullptr);
    EXPECT_EQ(a.handler(), b.handler());
    EXPECT_NE(a.handler(), c.handler());
    // Looked up by class name: another module's lookup finds the same object.
    EXPECT_EQ(IPacketHandler::classHandler(typeid(PositionPacket)), a.handler());
    EXPECT_EQ(a.handler()->parent(), nullptr);
}

TEST(PacketHandlerTest, DistributePassesSenderAndPacketThrough)
{
    // A handler made here, not one of the shared class handlers, so no other listener is involved.
    IPacketHandler handler;
    QObject port;
    QObject *seenSender = nullptr;
    IPacketPointer seenPacket;
    // Without a context object the lambda is called directly inside distribute(), so its results
    // can be checked right after the call.
    QObject::connect(&handler, &IPacketHandler::onPacket, [&](QObject *sender, IPacketPointer packet) {
        seenSender = sender;
        seenPacket = packet;
    });
    const IPacketPointer packet(new VersionPacket);
    handler.distribute(&port, packet);
    EXPECT_EQ(seenSender, &port);
    EXPECT_EQ(seenPacket, packet);

    handler.distribute(nullptr, packet);
    // seenSender still held the port's address, so a null here shows that the second call was
    // delivered and its null sender passed on unchanged.
    EXPECT_EQ(seenSender, nullptr);
}

class ProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        journal.clear();
        // The temporary packet is gone after this statement, but the connection remains, because
        // the handler belongs to the class and not to the packet.
        connections << QObject::connect(PositionPacket().handler(), &IPacketHandler::onPacket,
                                        [this](QObject *, IPacketPointer p) {
                                            journal << QStringLiteral("class %1").arg(p->name());
                                        });
        connections << QObject::connect(VersionPacket().handler(), &IPacketHandler::onPacket,
                                        [this](QObject *, IPacketPointer p) {
                                            journal << QStringLiteral("class %1").arg(p->name());
                                        });
        // Only type 0x31 has a protocol handler; for 0x52 packetHandler() returns null and there
        // is nothing to connect to.
        connections << QObject::connect(protocol.packetHandler(0x31), &IPacketHandler::onPacket,
                                        [this](QObject *, IPacketPointer p) {
                                            journal << QStringLiteral("protocol %1").arg(p->name());
                                        });
    }

    void TearDown() override
    {
        // The class handlers outlive this fixture. A connection left behind would make a later
        // test's packet write into a journal that no longer exists.
        for (const QMetaObject::Connection &connection : qAsConst(connections))
            QObject::disconnect(connection);
    }

    TestProtocol protocol;
    QStringList journal;
    QList<QMetaObject::Connection> connections;
};

TEST_F(ProtocolTest, ClassHandlerFirstThenProtocolHandlerThenTheCaller)
{
    QByteArray bytes = positionFrame(10.0, 20, 1);
    const IPacketPointer packet = protocol.readPacket(nullptr, bytes);
    // Both handlers are called directly within readPacket(), so their entries are already in the
    // journal and this one comes last.
    journal << QStringLiteral("returned");
    ASSERT_TRUE(packet);
    EXPECT_EQ(journal, QStringList({"class Position", "protocol Position", "returned"}));
    EXPECT_EQ(packet.staticCast<PositionPacket>()->payload.tilt, 20);
}

TEST_F(ProtocolTest, TypeWithoutProtocolHandlerReachesItsClassHandlerAndTheCaller)
{
    VersionPacket version;
    version.payload.build = 4711;
    QByteArray bytes = protocol.writePacket(nullptr, &version);
    const IPacketPointer packet = protocol.readPacket(nullptr, bytes);
    ASSERT_TRUE(packet);
    EXPECT_EQ(journal, QStringList({"class Version"}));
    EXPECT_EQ(packet.staticCast<VersionPacket>()->payload.build, 4711u);
}

TEST_F(ProtocolTest, IncompleteOrInvalidFramesGiveNullAndEmitNothing)
{
    QByteArray frame = positionFrame(1.0, 2, 3);
    // Five of the 13 bytes: the header is there and announces 11 payload bytes, so the protocol
    // keeps what it has and waits for more.
    QByteArray head = frame.left(5);
    EXPECT_FALSE(protocol.readPacket(nullptr, head));
    QByteArray empty;
    // Empty input adds nothing and leaves the five buffered bytes alone.
    EXPECT_FALSE(protocol.readPacket(nullptr, empty));
    EXPECT_TRUE(journal.isEmpty());

    // The rest completes the frame.
    QByteArray tail = frame.mid(5);
    EXPECT_TRUE(protocol.readPacket(nullptr, tail));

    // A frame whose payload is too short for the packet's fields.
    QByteArray truncated = QByteArray::fromHex("3102AAAA");
    // Removes the entries made by the frame that was just completed.
    journal.clear();
    // The header announces two bytes and two are there, so the frame counts as complete, but pan
    // alone needs eight. The packet's read fails, and the caller gets null.
    EXPECT_FALSE(protocol.readPacket(nullptr, truncated));
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(ProtocolTest, PacketLivesWhileAPointerToItLives)
{
    QByteArray bytes = positionFrame(1.0, 2, 3);
    IPacketPointer kept;
    // Not added to connections, because this handler is a member of the test's protocol and takes
    // the connection with it.
    QObject::connect(protocol.packetHandler(0x31), &IPacketHandler::onPacket,
                     [&kept](QObject *, IPacketPointer p) { kept = p; });
    // The returned pointer is a temporary that ends with this statement; from then on only the
    // listener's copy keeps the packet alive.
    QPointer<IPacket> watch(protocol.readPacket(nullptr, bytes).data());
    EXPECT_TRUE(watch); // the listener holds it
    kept.reset();
    EXPECT_FALSE(watch);
}

TEST(ProtocolThreadTest, QueuedDeliveryToAnotherThread)
{
    QThread worker;
    Receiver receiver;
    receiver.moveToThread(&worker);
    worker.start();

    TestProtocol protocol;
    // The handler's signature spells the type "IPacketPointer", the receiver's
    // "Veltrane::Common::IPacketPointer".
    const bool connected = QObject::connect(
        protocol.packetHandler(0x31), SIGNAL(onPacket(QObject*,IPacketPointer)), &receiver,
        SLOT(onPacket(QObject*,Veltrane::Common::IPacketPointer)), Qt::QueuedConnection);
    // Connections by signature string are matched at run time and give false on a mismatch. An
    // ASSERT here would leave the test with the worker still running, and destroying a running
    // QThread aborts the program; hence the plain check and the if below.
    EXPECT_TRUE(connected);

    QPointer<IPacket> watch;
    if (connected) {
        {
            QByteArray bytes = positionFrame(77.5, 0, 0);
            watch = protocol.readPacket(nullptr, bytes).data();
        }
        // The queued call holds a copy until the slot has run.
        EXPECT_TRUE(waitFor(receiver.received, 1));
        // Shows that the slot ran in the worker and not in the thread that called readPacket().
        EXPECT_EQ(receiver.thread.loadRelaxed(), &worker);
        EXPECT_EQ(receiver.pan, 77.5);
    }

    worker.quit();
    worker.wait();
    // Checked only after the worker has ended. Right after waitFor() the queued call might still
    // hold its copy, as the count rises while the slot is running.
    EXPECT_FALSE(watch);
}

#include "packetframework_test.moc"
