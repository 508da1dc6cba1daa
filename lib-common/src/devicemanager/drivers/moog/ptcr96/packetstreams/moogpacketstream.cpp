#include "devicemanager/drivers/moog/ptcr96/packetstreams/moogpacketstream.h"

#include <QtGlobal>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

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
    if (std::isnan(value))
        return 0;
    const double scaled = value * 100.0;
    const double nearest = std::round(scaled);
    const double tolerance = 2.0 * epsilon * std::fabs(scaled);
    const double count = std::fabs(scaled - nearest) <= tolerance ? nearest : std::trunc(scaled);
    return qint32(qBound(MinCount, count, MaxCount));
}

void unsupported()
{
    Q_ASSERT_X(false, "MoogPacketStream", "Unsupported Function");
}

} // namespace

MoogPacketStream::MoogPacketStream() = default;

MoogPacketStream::MoogPacketStream(const MoogPacketStream &other)
    : Common::IPacketStream(other), m_buffer(other.m_buffer)
{
}

MoogPacketStream::MoogPacketStream(MoogPacketStream &&other) noexcept
    : Common::IPacketStream(other), m_buffer(std::move(other.m_buffer))
{
}

MoogPacketStream &MoogPacketStream::operator=(const MoogPacketStream &other)
{
    m_buffer = other.m_buffer;
    return *this;
}

MoogPacketStream &MoogPacketStream::operator=(MoogPacketStream &&other) noexcept
{
    m_buffer = std::move(other.m_buffer);
    return *this;
}

MoogPacketStream::~MoogPacketStream() = default;

void MoogPacketStream::clear()
{
    m_buffer.clear();
}

QByteArray MoogPacketStream::toStream() const
{
    return m_buffer;
}

void MoogPacketStream::fromStream(QByteArray bytes)
{
    m_buffer = std::move(bytes);
}

void MoogPacketStream::append(QByteArray bytes)
{
    m_buffer += bytes;
}

bool MoogPacketStream::take(uchar *out, int size)
{
    if (m_buffer.size() < size)
        return false;
    std::memcpy(out, m_buffer.constData(), size_t(size));
    m_buffer.remove(0, size);
    return true;
}

bool MoogPacketStream::readHundredths(qint32 &count)
{
    uchar b[3];
    if (!take(b, 3))
        return false;
    // Sign-extends the 24-bit value through the top byte of a 32-bit one.
    count = qint32(quint32(b[2]) << 24 | quint32(b[1]) << 16 | quint32(b[0]) << 8) / 256;
    return true;
}

void MoogPacketStream::writeHundredths(qint32 count)
{
    const char b[3] = {char(count & 0xFF), char((count >> 8) & 0xFF), char((count >> 16) & 0xFF)};
    m_buffer.append(b, 3);
}

bool MoogPacketStream::beginArrayRead(const QString &, int &count)
{
    unsupported();
    count = 0;
    return false;
}

bool MoogPacketStream::endArrayRead(const QString &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::beginObjectRead(const QString &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::endObjectRead(const QString &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::read(const QString &, char *data, int length)
{
    if (!data || m_buffer.size() < length)
        return false;
    if (length > 0) {
        std::memcpy(data, m_buffer.constData(), size_t(length));
        m_buffer.remove(0, length);
    }
    return true;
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
    value = float(count) / 100.0f;
    return true;
}

bool MoogPacketStream::read(const QString &, qint64 &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::read(const QString &, int &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::read(const QString &, short &value)
{
    unsigned short raw;
    if (!read(QString(), raw))
        return false;
    value = short(raw);
    return true;
}

bool MoogPacketStream::read(const QString &, signed char &value)
{
    uchar b;
    if (!take(&b, 1))
        return false;
    value = static_cast<signed char>(b);
    return true;
}

bool MoogPacketStream::read(const QString &, quint64 &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::read(const QString &, unsigned int &)
{
    unsupported();
    return false;
}

bool MoogPacketStream::read(const QString &, unsigned short &value)
{
    uchar b[2];
    if (!take(b, 2))
        return false;
    value = static_cast<unsigned short>(b[0] | b[1] << 8);
    return true;
}

bool MoogPacketStream::read(const QString &, unsigned char &value)
{
    return take(&value, 1);
}

void MoogPacketStream::beginArrayWrite(const QString &, int)
{
    unsupported();
}

void MoogPacketStream::endArrayWrite(const QString &)
{
    unsupported();
}

void MoogPacketStream::beginObjectWrite(const QString &)
{
    unsupported();
}

void MoogPacketStream::endObjectWrite(const QString &)
{
    unsupported();
}

void MoogPacketStream::write(const QString &, const char *data, int length)
{
    if (data && length > 0)
        m_buffer.append(data, length);
}

void MoogPacketStream::write(const QString &, const double &value)
{
    writeHundredths(toCount(value, DBL_EPSILON));
}

void MoogPacketStream::write(const QString &, const float &value)
{
    writeHundredths(toCount(double(value), double(FLT_EPSILON)));
}

void MoogPacketStream::write(const QString &, const qint64 &)
{
    unsupported();
}

void MoogPacketStream::write(const QString &, const int &)
{
    unsupported();
}

void MoogPacketStream::write(const QString &, const short &value)
{
    write(QString(), static_cast<unsigned short>(value));
}

void MoogPacketStream::write(const QString &, const signed char &value)
{
    m_buffer.append(char(value));
}

void MoogPacketStream::write(const QString &, const quint64 &)
{
    unsupported();
}

void MoogPacketStream::write(const QString &, const unsigned int &)
{
    unsupported();
}

void MoogPacketStream::write(const QString &, const unsigned short &value)
{
    const char b[2] = {char(value & 0xFF), char(value >> 8)};
    m_buffer.append(b, 2);
}

void MoogPacketStream::write(const QString &, const unsigned char &value)
{
    m_buffer.append(char(value));
}

} // namespace Moog
} // namespace Veltrane
