#pragma once

#include "commonglobal.h"
#include "devicemanager/drivers/veltrane/tx/txtypes.h"
#include "devicemanager/ipacket.h"
#include "devicemanager/ipacketstream.h"

#include <QString>

namespace Veltrane {
namespace Tx {

// Everything of a transmitter packet but its fields, for the class Derived
// with the tag TagValue. On the wire a packet is an item: its tag (16 bits,
// big-endian), a length byte counting the bytes that follow in the item, and
// the value fields. The class supplies name(), dump(), writeData() and
// readData(), which handle the length byte and the value fields.
template <unsigned int TagValue, class Derived>
class Packet : public Common::IPacket
{
public:
    static constexpr Tag TYPE = Tag(TagValue);

    Packet() = default;
    // Derived classes copy their values along.
    Packet(const Packet &) : Common::IPacket() {}

    // A new packet of the same class; nothing is copied.
    Common::IPacket *clone() const override { return new Derived; }
    // One handler per packet class.
    Common::IPacketHandler *handler() override { return Common::classPacketHandler<Derived>(); }
    unsigned int type() const override { return TagValue; }
    QString uri() override { return QString(); }

    // The tag, then the fields. -1 for a null stream, and when the class
    // cannot put its value in the protocol's form (a decimal text too long for
    // its length byte); the stream's content is then not to be sent.
    int write(Common::IPacketStream *stream) const override
    {
        if (!stream)
            return -1;
        stream->write(QStringLiteral("tag"), static_cast<unsigned short>(TagValue));
        return writeData(stream) == 0 ? 0 : -1;
    }

    // The fields; the tag was taken by the reader that chose the class.
    int read(Common::IPacketStream *stream) override
    {
        if (!stream)
            return -1;
        return readData(stream) == 0 ? 0 : -1;
    }

    // The length byte and the value fields; -1 for a null stream, else 0.
    virtual int writeData(Common::IPacketStream *stream) const = 0;
    // Takes the length byte and the value fields; -1 for a null stream or a
    // field that cannot be read, else 0.
    virtual int readData(Common::IPacketStream *stream) = 0;

protected:
    // The first line of dump(): the display name and a colon.
    virtual QString dumpTitle() { return name() + QStringLiteral(":\r\n"); }
};

// Writes the query that every Get packet is when sent: length 1, value 0.
VELTRANE_COMMON_EXPORT int writeRequest(Common::IPacketStream *stream);

// A Get packet: sent, the fixed query, whatever the packet holds; received,
// the transmitter's reply, read by the class.
template <unsigned int TagValue, class Derived>
class GetPacket : public Packet<TagValue, Derived>
{
public:
    int writeData(Common::IPacketStream *stream) const override { return writeRequest(stream); }
};

// Field helpers of the packet classes.

// The length byte, then one byte as T; false, leaving `value` alone, when
// either is missing.
template <class T>
bool readByteValue(Common::IPacketStream *stream, const QString &name, T &value)
{
    unsigned char length = 0;
    unsigned char byte = 0;
    if (!stream || !stream->read(QStringLiteral("length"), length) || !stream->read(name, byte))
        return false;
    value = T(byte);
    return true;
}

// Length 1 and the byte.
VELTRANE_COMMON_EXPORT int writeByteValue(Common::IPacketStream *stream, const QString &name,
                                          unsigned char value);

// The length byte and exactly that many bytes, decoded as UTF-8.
VELTRANE_COMMON_EXPORT bool readTextValue(Common::IPacketStream *stream, const QString &name,
                                          QString &text);

// `value` in fixed notation with `decimals` decimals, as the transmitter
// writes and reads numbers.
VELTRANE_COMMON_EXPORT QString decimalText(double value, int decimals);

// The number in a decimal text; 0 for a text that is not a finite number.
VELTRANE_COMMON_EXPORT double decimalValue(const QString &text);

// The decimal text of `value` behind its length; -1, writing nothing, when the
// value has no such text (infinite, not a number) or it is longer than a length
// byte can count.
VELTRANE_COMMON_EXPORT int writeDecimalValue(Common::IPacketStream *stream, double value,
                                             int decimals);

} // namespace Tx
} // namespace Veltrane
