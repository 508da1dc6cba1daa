#include "state/beacondatagram.h"

namespace Veltrane {
namespace BeaconDatagram {

namespace {

quint32 wordAt(const unsigned char *bytes, int offset)
{
    return (quint32(bytes[offset]) << 24) | (quint32(bytes[offset + 1]) << 16)
        | (quint32(bytes[offset + 2]) << 8) | quint32(bytes[offset + 3]);
}

// The text at offset up to its first NUL, at most maxLength bytes.
QString textAt(const unsigned char *bytes, int offset, int maxLength)
{
    int length = 0;
    while (length < maxLength && bytes[offset + length] != 0)
        ++length;
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(bytes + offset), length);
}

} // namespace

Verdict parse(const char *data, qint64 size, Fields *fields)
{
    if (!data || size != Size)
        return Verdict::WrongSize;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    if (wordAt(bytes, TotalLengthOffset) != quint32(Size)
        || wordAt(bytes, PayloadLengthOffset) != quint32(PayloadSize))
        return Verdict::WrongLengths;

    quint32 sum = 0;
    for (int i = PayloadOffset; i < Size; ++i)
        sum += bytes[i];
    if (sum != wordAt(bytes, ChecksumOffset))
        return Verdict::WrongChecksum;

    if (fields) {
        fields->name = textAt(bytes, NameOffset, NameMaxLength);
        // A sender ends the hardware id within its field; without a NUL the
        // text runs on to the end of the datagram, never beyond.
        fields->hardwareId = textAt(bytes, HardwareIdOffset, Size - HardwareIdOffset);
        fields->port = quint16(wordAt(bytes, PortOffset) & 0xffffu);
    }
    return Verdict::Valid;
}

const char *describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return "valid";
    case Verdict::WrongSize:
        return "wrong size";
    case Verdict::WrongLengths:
        return "wrong length words";
    case Verdict::WrongChecksum:
        return "wrong checksum";
    }
    return "invalid";
}

} // namespace BeaconDatagram
} // namespace Veltrane
