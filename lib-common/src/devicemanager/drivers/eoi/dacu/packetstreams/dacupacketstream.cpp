/*
 * Turns the fields of DACU packets into bytes and back, working on the buffer that the base class
 * provides. Integers go straight to the buffer's big-endian calls, while real numbers are first
 * scaled to an int and then take the int overload, so the wire form of a real number is settled in
 * one place. Fields carry no name or tag, so a packet must read them in the order in which it
 * wrote them.
 */
#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"
#include "devicemanager/drivers/eoi/dacu/dacufixedpoint_p.h"

#include <limits>

namespace Veltrane {
namespace Dacu {

namespace {

// Range of the 32-bit count on the wire, held in 64 bits and passed to toFixedPoint() as the
// limits for saturation.
constexpr qint64 CountMin = std::numeric_limits<qint32>::min();
constexpr qint64 CountMax = std::numeric_limits<qint32>::max();

} // namespace

void DacuPacketStream::refuse(const char *operation) const
{
    VELTRANE_UNSUPPORTED_FUNCTION(operation);
}

// qt_assert_x() is called directly and not through Q_ASSERT_X, so the refusal also takes effect in
// release builds. It does not return, which is why no result follows.
bool DacuPacketStream::read(const QString &, char *, int)
{
    qt_assert_x("Unsupported Read!", "This protocol does not support string reads!", __FILE__,
                __LINE__);
}

// Takes the four-byte count through the int overload: -1500000 becomes -1.5. When the buffer
// cannot supply the count, `value` keeps what it held.
bool DacuPacketStream::read(const QString &name, double &value)
{
    int count = 0;
    if (!read(name, count))
        return false;
    value = count / 1000000.0;
    return true;
}

// The count is rounded to single precision before the division. A float holds 24 significant bits,
// so counts beyond 16777216 (about 16.78) may lose their last digits: 16777217 reads like
// 16777216.
bool DacuPacketStream::read(const QString &name, float &value)
{
    int count = 0;
    if (!read(name, count))
        return false;
    value = float(count) / 1000000.0f;
    return true;
}

// The type of `value` selects how many bytes are taken, eight here, so changing the type of a
// packet's field also changes the wire layout.
bool DacuPacketStream::read(const QString &, qint64 &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, int &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, short &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, signed char &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, quint64 &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, unsigned int &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, unsigned short &value)
{
    return buffer().takeBigEndian(value);
}

bool DacuPacketStream::read(const QString &, unsigned char &value)
{
    return buffer().takeBigEndian(value);
}

void DacuPacketStream::write(const QString &, const char *, int)
{
    qt_assert_x("Unsupported Write!", "This protocol does not support string writes!", __FILE__,
                __LINE__);
}

// 1.5 is sent as 1500000, and -0.0000019 as -1 because the fraction is dropped. Saturation comes
// before the cast, so the result fits an int.
void DacuPacketStream::write(const QString &name, const double &value)
{
    write(name, int(toFixedPoint(value, 1000000.0, CountMin, CountMax)));
}

void DacuPacketStream::write(const QString &name, const float &value)
{
    write(name, int(toFixedPoint(value, 1000000.0f, CountMin, CountMax)));
}

void DacuPacketStream::write(const QString &, const qint64 &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const int &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const short &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const signed char &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const quint64 &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const unsigned int &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const unsigned short &value)
{
    buffer().putBigEndian(value);
}

void DacuPacketStream::write(const QString &, const unsigned char &value)
{
    buffer().putBigEndian(value);
}

} // namespace Dacu
} // namespace Veltrane
