#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"

#include <utility>

namespace Veltrane {
namespace Tx {

TxPacketStream::TxPacketStream() = default;

TxPacketStream::TxPacketStream(const TxPacketStream &other) = default;

TxPacketStream::TxPacketStream(TxPacketStream &&other) noexcept
    : Common::IPacketStream(other), m_buffer(std::move(other.m_buffer))
{}

TxPacketStream &TxPacketStream::operator=(const TxPacketStream &other) = default;

TxPacketStream &TxPacketStream::operator=(TxPacketStream &&other) noexcept
{
    m_buffer = std::move(other.m_buffer);
    return *this;
}

TxPacketStream::~TxPacketStream() = default;

void TxPacketStream::clear()
{
    m_buffer.clear();
}

QByteArray TxPacketStream::toStream() const
{
    return m_buffer.bytes();
}

void TxPacketStream::fromStream(QByteArray bytes)
{
    m_buffer.assign(bytes);
}

void TxPacketStream::append(QByteArray bytes)
{
    m_buffer.append(bytes);
}

int TxPacketStream::size() const
{
    return m_buffer.size();
}

bool TxPacketStream::beginArrayRead(const QString &, int &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::endArrayRead(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::beginObjectRead(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::endObjectRead(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, char *data, int length)
{
    if (!data)
        return false;
    return m_buffer.take(data, length);
}

bool TxPacketStream::read(const QString &, double &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, float &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, qint64 &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, int &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, short &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, signed char &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, quint64 &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, unsigned int &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

bool TxPacketStream::read(const QString &, unsigned short &value)
{
    return m_buffer.takeBigEndian(value);
}

bool TxPacketStream::read(const QString &, unsigned char &value)
{
    return m_buffer.takeBigEndian(value);
}

void TxPacketStream::beginArrayWrite(const QString &, int)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::endArrayWrite(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::beginObjectWrite(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::endObjectWrite(const QString &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const char *data, int length)
{
    if (data && length > 0)
        m_buffer.append(data, length);
}

void TxPacketStream::write(const QString &, const double &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const float &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const qint64 &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const int &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const short &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const signed char &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const quint64 &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const unsigned int &)
{
    VELTRANE_UNSUPPORTED_FUNCTION();
}

void TxPacketStream::write(const QString &, const unsigned short &value)
{
    m_buffer.putBigEndian(value);
}

void TxPacketStream::write(const QString &, const unsigned char &value)
{
    m_buffer.putBigEndian(value);
}

} // namespace Tx
} // namespace Veltrane
