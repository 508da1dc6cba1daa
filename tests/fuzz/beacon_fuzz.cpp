// Any datagram into the beacon parser: as received, and with its length words
// and checksum made right, so that the field reading is reached as well.

#include "state/beacondatagram.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Veltrane;

namespace {

void putWord(unsigned char *bytes, int offset, quint32 value)
{
    bytes[offset] = static_cast<unsigned char>(value >> 24);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 16);
    bytes[offset + 2] = static_cast<unsigned char>(value >> 8);
    bytes[offset + 3] = static_cast<unsigned char>(value);
}

void check(BeaconDatagram::Verdict verdict, const BeaconDatagram::Fields &fields)
{
    if (verdict != BeaconDatagram::Verdict::Valid)
        return;
    // Each text stays within its bytes (a decoded byte is at most one UTF-16 unit).
    if (fields.name.size() > BeaconDatagram::NameMaxLength
        || fields.hardwareId.size() > BeaconDatagram::Size - BeaconDatagram::HardwareIdOffset)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BeaconDatagram::Fields fields;
    // A heap copy of exactly size bytes, so that ASan sees any read beyond.
    unsigned char *copy = static_cast<unsigned char *>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    check(BeaconDatagram::parse(reinterpret_cast<const char *>(copy), qint64(size), &fields), fields);

    if (size == BeaconDatagram::Size) {
        putWord(copy, BeaconDatagram::TotalLengthOffset, BeaconDatagram::Size);
        putWord(copy, BeaconDatagram::PayloadLengthOffset, BeaconDatagram::PayloadSize);
        quint32 sum = 0;
        for (int i = BeaconDatagram::PayloadOffset; i < BeaconDatagram::Size; ++i)
            sum += copy[i];
        putWord(copy, BeaconDatagram::ChecksumOffset, sum);
        const BeaconDatagram::Verdict verdict =
            BeaconDatagram::parse(reinterpret_cast<const char *>(copy), qint64(size), &fields);
        if (verdict != BeaconDatagram::Verdict::Valid)
            std::abort();
        check(verdict, fields);
    }
    std::free(copy);
    return 0;
}
