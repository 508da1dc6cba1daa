#pragma once

#include <QString>
#include <QtGlobal>

namespace Veltrane {

// The controller beacon: one UDP datagram of exactly 128 bytes, numbers as
// big-endian 32-bit words.
//
//   0   8  text (ignored)
//   8   4  total length, 128
//  12   4  length from offset 24 to the end, 104
//  16   4  (ignored)
//  20   4  checksum: sum of the bytes 24..127 as unsigned values
//  24  32  controller name, NUL-terminated (at most 31 bytes)
//  56  32  (not read)
//  88  32  hardware id, NUL-terminated
// 120   4  RPC port in the low 16 bits
// 124   4  (not used)
namespace BeaconDatagram {

constexpr int Size = 128;
constexpr int TotalLengthOffset = 8;
constexpr int PayloadLengthOffset = 12;
constexpr int ChecksumOffset = 20;
constexpr int PayloadOffset = 24;
constexpr int PayloadSize = Size - PayloadOffset;
constexpr int NameOffset = 24;
constexpr int NameMaxLength = 31;
constexpr int HardwareIdOffset = 88;
constexpr int PortOffset = 120;

enum class Verdict {
    Valid,
    WrongSize,     // not exactly 128 bytes
    WrongLengths,  // a length word is not 128 or 104
    WrongChecksum,
};

struct Fields
{
    QString name;
    QString hardwareId;
    quint16 port = 0;
};

// Checks size bytes at data and, when they form a valid beacon, fills
// *fields (texts decoded from the local 8-bit encoding). Never reads outside
// the size bytes; builds no text from an invalid datagram.
Verdict parse(const char *data, qint64 size, Fields *fields);

// For a log line: "wrong size" and so on.
const char *describe(Verdict verdict);

} // namespace BeaconDatagram
} // namespace Veltrane
