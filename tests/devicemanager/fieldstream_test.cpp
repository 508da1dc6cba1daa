/*
 * Checks that a field stream refuses what it does not carry and reports the refused operation by
 * name, overload included. A table pairs operation names with calls through the packet stream
 * interface, and a subclass that records refusals and returns is run through the whole table. The
 * library's own streams end the process instead, so a few of their operations are checked with
 * death tests.
 */
#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"
#include "devicemanager/drivers/moog/ptcr96/packetstreams/moogpacketstream.h"
#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"
#include "devicemanager/fieldstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltrane::Common::FieldStream;
using Veltrane::Common::IPacketStream;

namespace {

// A stream that carries nothing and notes each refusal instead of ending.
class RefusingStream : public FieldStream
{
public:
    // Mutable because refuse() is const and still has to record.
    mutable std::vector<std::string> refusals;

private:
    // Returning instead of ending the process lets the refused call run on, so a test can also
    // check its answer and the bytes left in the stream.
    void refuse(const char *operation) const override { refusals.emplace_back(operation); }
};

// The name must equal the text passed to refuse(), parameter types included, since the test
// compares the two strings exactly.
struct Operation
{
    const char *name;
    // Answers what a read answers; a write answers false.
    std::function<bool(IPacketStream &)> call;
};

using SChar = signed char;
using UShort = unsigned short;
using UChar = unsigned char;

std::vector<Operation> everyOperation()
{
    // Static, so the lambdas use this array itself rather than a captured copy, and it is still
    // there when they run after this function has returned. The empty name n is captured by value.
    static char bytes[4];
    const QString n;
    // Argument types pick the overload: 1.5 is a double, 1.5f a float, and short(1) keeps the call
    // from going to int. Writes return void, so the comma operator supplies false and one check
    // serves reads and writes alike. In the array read, c starts at 7, so the entry answers true
    // unless the call returns false and also clears the count.
    return {
        // An array read also sets its count to 0.
        {"beginArrayRead", [=](IPacketStream &s) { int c = 7; return s.beginArrayRead(n, c) || c; }},
        {"endArrayRead", [=](IPacketStream &s) { return s.endArrayRead(n); }},
        {"beginObjectRead", [=](IPacketStream &s) { return s.beginObjectRead(n); }},
        {"endObjectRead", [=](IPacketStream &s) { return s.endObjectRead(n); }},
        {"read(char *, int)", [=](IPacketStream &s) { return s.read(n, bytes, 4); }},
        {"read(double)", [=](IPacketStream &s) { double v; return s.read(n, v); }},
        {"read(float)", [=](IPacketStream &s) { float v; return s.read(n, v); }},
        {"read(qint64)", [=](IPacketStream &s) { qint64 v; return s.read(n, v); }},
        {"read(int)", [=](IPacketStream &s) { int v; return s.read(n, v); }},
        {"read(short)", [=](IPacketStream &s) { short v; return s.read(n, v); }},
        {"read(signed char)", [=](IPacketStream &s) { signed char v; return s.read(n, v); }},
        {"read(quint64)", [=](IPacketStream &s) { quint64 v; return s.read(n, v); }},
        {"read(unsigned int)", [=](IPacketStream &s) { unsigned int v; return s.read(n, v); }},
        {"read(unsigned short)", [=](IPacketStream &s) { unsigned short v; return s.read(n, v); }},
        {"read(unsigned char)", [=](IPacketStream &s) { unsigned char v; return s.read(n, v); }},
        {"beginArrayWrite", [=](IPacketStream &s) { return s.beginArrayWrite(n, 2), false; }},
        {"endArrayWrite", [=](IPacketStream &s) { return s.endArrayWrite(n), false; }},
        {"beginObjectWrite", [=](IPacketStream &s) { return s.beginObjectWrite(n), false; }},
        {"endObjectWrite", [=](IPacketStream &s) { return s.endObjectWrite(n), false; }},
        {"write(const char *, int)", [=](IPacketStream &s) { return s.write(n, bytes, 4), false; }},
        {"write(double)", [=](IPacketStream &s) { return s.write(n, 1.5), false; }},
        {"write(float)", [=](IPacketStream &s) { return s.write(n, 1.5f), false; }},
        {"write(qint64)", [=](IPacketStream &s) { return s.write(n, qint64(1)), false; }},
        {"write(int)", [=](IPacketStream &s) { return s.write(n, 1), false; }},
        {"write(short)", [=](IPacketStream &s) { return s.write(n, short(1)), false; }},
        {"write(signed char)", [=](IPacketStream &s) { return s.write(n, SChar(1)), false; }},
        {"write(quint64)", [=](IPacketStream &s) { return s.write(n, quint64(1)), false; }},
        {"write(unsigned int)", [=](IPacketStream &s) { return s.write(n, 1u), false; }},
        {"write(unsigned short)", [=](IPacketStream &s) { return s.write(n, UShort(1)), false; }},
        {"write(unsigned char)", [=](IPacketStream &s) { return s.write(n, UChar(1)), false; }},
    };
}

TEST(FieldStreamTest, EachRefusedOperationNamesItself)
{
    for (const Operation &operation : everyOperation()) {
        SCOPED_TRACE(operation.name);
        // A new stream per operation, so the list can hold only this operation's refusals.
        RefusingStream stream;
        // Sixteen bytes are more than the widest read needs (eight, for a double or a 64-bit
        // integer), so a false answer cannot come from a lack of data.
        stream.fromStream(QByteArray(16, '\x01'));
        EXPECT_FALSE(operation.call(stream));
        // Comparing the whole list also catches an operation that is refused twice or not at all.
        EXPECT_EQ(stream.refusals, std::vector<std::string>{operation.name});
        // Nothing taken, nothing written.
        EXPECT_EQ(stream.toStream(), QByteArray(16, '\x01'));
    }
}

using FieldStreamDeathTest = ::testing::Test;

// The library's streams end the process on an operation their protocol does
// not carry, naming that operation.
TEST_F(FieldStreamDeathTest, TheLibrarysStreamsNameTheOperationTheyRefuse)
{
    // Test suites whose names end in DeathTest are run before the others, hence the alias that
    // gives this one its name.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each death statement runs in a child process, so the objects here stay untouched and can be
    // used for the next one.
    Veltrane::Dacu::DacuPacketStream dacu;
    Veltrane::Tx::TxPacketStream tx;
    int count = 0;
    int integer = 0;
    // The pattern also asks for the source file and a line number in brackets, so the message has
    // to point into the stream's own source.
    EXPECT_DEATH(dacu.beginArrayRead(QString(), count),
                 "Unsupported Function.*dacupacketstream\\.cpp\\[[0-9]+\\]: beginArrayRead");
    EXPECT_DEATH(dacu.endObjectWrite(QString()), "Unsupported Function.*: endObjectWrite");
    // The parentheses are escaped to match literally; without that, the regular expression would
    // treat them as a group.
    EXPECT_DEATH(tx.read(QString(), integer),
                 "Unsupported Function.*txpacketstream.*: read\\(int\\)");
    EXPECT_DEATH(tx.write(QString(), 1.5), "Unsupported Function.*: write\\(double\\)");
#ifndef QT_NO_DEBUG
    // Checked only where QT_NO_DEBUG is not defined; other builds skip both Moog statements.
    Veltrane::Moog::MoogPacketStream moog;
    EXPECT_DEATH(moog.read(QString(), integer),
                 "MoogPacketStream.*Unsupported Function: read\\(int\\)");
    EXPECT_DEATH(moog.write(QString(), quint64(1)), "Unsupported Function: write\\(quint64\\)");
#endif
}

} // namespace
