#pragma once

#include "commonglobal.h"
#include "devicemanager/fieldstream.h"

namespace Veltrane {
namespace Moog {

// The field stream of the Moog PTCR-96 protocol. Field names are ignored:
// fields are positional.
//
//   unsigned char, signed char   1 byte
//   unsigned short, short        2 bytes, little-endian
//   double, float                3 bytes: a signed count of hundredths,
//                                little-endian 24-bit two's complement
//   raw bytes                    as they are
//
// Hundredths are truncated toward zero, after snapping a product that lies
// within rounding error of a whole count to that count (1.15 is 115, not
// 114); values beyond -83886.08 to 83886.07 are sent as the nearest end of
// that range, and NaN as 0.
//
// 32- and 64-bit integers and the array and object groups are not supported:
// calling them is a programming error (a Qt assertion "Unsupported Function");
// without assertions the reads answer false and the writes append nothing.
class VELTRANE_COMMON_EXPORT MoogPacketStream : public Common::FieldStream
{
public:
    bool read(const QString &name, char *data, int length) override;
    bool read(const QString &name, double &value) override;
    bool read(const QString &name, float &value) override;
    bool read(const QString &name, short &value) override;
    bool read(const QString &name, signed char &value) override;
    bool read(const QString &name, unsigned short &value) override;
    bool read(const QString &name, unsigned char &value) override;

    void write(const QString &name, const char *data, int length) override;
    void write(const QString &name, const double &value) override;
    void write(const QString &name, const float &value) override;
    void write(const QString &name, const short &value) override;
    void write(const QString &name, const signed char &value) override;
    void write(const QString &name, const unsigned short &value) override;
    void write(const QString &name, const unsigned char &value) override;

    // The other operations, refused by the base.
    using Common::FieldStream::read;
    using Common::FieldStream::write;

private:
    bool readHundredths(qint32 &count);
    void writeHundredths(qint32 count);
    void refuse(const char *operation) const override;
};

} // namespace Moog
} // namespace Veltrane
