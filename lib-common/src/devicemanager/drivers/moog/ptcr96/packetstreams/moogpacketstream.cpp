/*
 * Reads and writes packet fields as raw bytes in a buffer, low byte first. Integers keep their
 * width, while float and double both travel as signed three-byte counts of hundredths, so finer
 * digits are lost. Field names are ignored, which means that fields must be read in the order in
 * which they were written. A read returns false when the buffer cannot supply its bytes; a write
 * reports nothing.
 */
#include "devicemanager/drivers/moog/ptcr96/packetstreams/moogpacketstream.h"

#include <QtGlobal>

#include <cfloat>
#include <cmath>

namespace Veltrane {
namespace Moog {

namespace {

constexpr double MinCount = -8388608.0; // -2^23 hundredths
constexpr double MaxCount = 8388607.0;

// The count of hundredths of a value whose type has the precision `epsilon`:
// the nearest whole count when the value lies within its own rounding error of
// it, else truncated toward zero; saturated to 24 bits. The product is formed
// in double, exact enough for either type.
qint32 toCount(double value, double epsilon)
{
    // NaN has to go first, because it would pass through the bounds below and its conversion to an
    // integer is undefined.
    if (std::isnan(value))
        return 0;
    const double scaled = value * 100.0;
    const double nearest = std::round(scaled);
    // In double, 1.15 * 100 is just below 115; the gap is within the tolerance, so the count is
    // 115, not 114. For 12.349 the product 1234.9 is far from whole and becomes 1234.
    const double tolerance = 2.0 * epsilon * std::fabs(scaled);
    const double count = std::fabs(scaled - nearest) <= tolerance ? nearest : std::trunc(scaled);
    return qint32(qBound(MinCount, count, MaxCount));
}

} // namespace

// Stops the program where assertions are compiled in; elsewhere it does nothing and returns to the
// caller.
void MoogPacketStream::refuse(const char *operation) const
{
    Q_UNUSED(operation) // where assertions are not compiled in
    Q_ASSERT_X(false, "MoogPacketStream",
               QByteArray("Unsupported Function: ").append(operation).constData());
}

// The bytes FF FF FF become 0xFFFFFF00, which is -256, and dividing by 256 gives -1. The low byte
// is zero, so the division is exact. On failure count is left unassigned.
bool MoogPacketStream::readHundredths(qint32 &count)
{
    uchar b[3];
    if (!buffer().take(reinterpret_cast<char *>(b), 3))
        return false;
    // Sign-extends the 24-bit value through the top byte of a 32-bit one.
    count = qint32(quint32(b[2]) << 24 | quint32(b[1]) << 16 | quint32(b[0]) << 8) / 256;
    return true;
}

void MoogPacketStream::writeHundredths(qint32 count)
{
    // Only the low 24 bits are sent, so count must already be in range, as toCount() ensures. A
    // count of -1 goes out as FF FF FF.
    const char b[3] = {char(count & 0xFF), char((count >> 8) & 0xFF), char((count >> 16) & 0xFF)};
    buffer().append(b, 3);
}

bool MoogPacketStream::read(const QString &, char *data, int length)
{
    return data && buffer().take(data, length);
}

bool MoogPacketStream::read(const QString &, double &value)
{
    qint32 count;
    if (!readHundredths(count))
        return false;
    value = count / 100.0;
    return true;
}

bool MoogPacketStream::read(const QString &, float &value)
{
    qint32 count;
    if (!readHundredths(count))
        return false;
    // A float holds each 24-bit signed count exactly, so only the division rounds.
    value = float(count) / 100.0f;
    return true;
}

bool MoogPacketStream::read(const QString &, short &value)
{
    unsigned short raw;
    // The type of raw selects the unsigned overload, which joins the two bytes; FF FF gives 65535
    // and then -1 as a short.
    if (!read(QString(), raw))
        return false;
    value = short(raw);
    return true;
}

bool MoogPacketStream::read(const QString &, signed char &value)
{
    char b;
    if (!buffer().take(&b, 1))
        return false;
    value = static_cast<signed char>(b);
    return true;
}

bool MoogPacketStream::read(const QString &, unsigned short &value)
{
    uchar b[2];
    if (!buffer().take(reinterpret_cast<char *>(b), 2))
        return false;
    value = static_cast<unsigned short>(b[0] | b[1] << 8);
    return true;
}

bool MoogPacketStream::read(const QString &, unsigned char &value)
{
    return buffer().take(reinterpret_cast<char *>(&value), 1);
}

void MoogPacketStream::write(const QString &, const char *data, int length)
{
    if (data && length > 0)
        buffer().append(data, length);
}

void MoogPacketStream::write(const QString &, const double &value)
{
    writeHundredths(toCount(value, DBL_EPSILON));
}

void MoogPacketStream::write(const QString &, const float &value)
{
    // The float epsilon is needed even though the value is widened: 1.15f is about 1.14999998, and
    // with the double tolerance its count would be 114 instead of 115.
    writeHundredths(toCount(double(value), double(FLT_EPSILON)));
}

void MoogPacketStream::write(const QString &, const short &value)
{
    // The cast keeps the bit pattern, so -2 becomes 0xFFFE and goes out as FE FF.
    write(QString(), static_cast<unsigned short>(value));
}

void MoogPacketStream::write(const QString &, const signed char &value)
{
    const char b = char(value);
    buffer().append(&b, 1);
}

void MoogPacketStream::write(const QString &, const unsigned short &value)
{
    const char b[2] = {char(value & 0xFF), char(value >> 8)};
    buffer().append(b, 2);
}

void MoogPacketStream::write(const QString &, const unsigned char &value)
{
    const char b = char(value);
    buffer().append(&b, 1);
}

} // namespace Moog
} // namespace Veltrane
