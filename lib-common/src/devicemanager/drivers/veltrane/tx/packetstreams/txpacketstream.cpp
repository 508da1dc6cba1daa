/*
 * Maps field reads and writes onto the base's byte buffer while ignoring field names, so fields
 * must be read in the order and width in which they were written.
 */
#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"

namespace Veltrane {
namespace Tx {

void TxPacketStream::refuse(const char *operation) const
{
    VELTRANE_UNSUPPORTED_FUNCTION(operation);
}

int TxPacketStream::size() const
{
    return buffer().size();
}

bool TxPacketStream::read(const QString &, char *data, int length)
{
    if (!data)
        return false;
    // The caller's array must hold `length` bytes; its real size cannot be checked here.
    return buffer().take(data, length);
}

bool TxPacketStream::read(const QString &, unsigned short &value)
{
    return buffer().takeBigEndian(value);
}

bool TxPacketStream::read(const QString &, unsigned char &value)
{
    return buffer().takeBigEndian(value);
}

void TxPacketStream::write(const QString &, const char *data, int length)
{
    if (data && length > 0)
        buffer().append(data, length);
}

void TxPacketStream::write(const QString &, const unsigned short &value)
{
    // High byte first: 0x1234 is appended as 0x12, 0x34.
    buffer().putBigEndian(value);
}

void TxPacketStream::write(const QString &, const unsigned char &value)
{
    buffer().putBigEndian(value);
}

} // namespace Tx
} // namespace Veltrane
