#pragma once

#include "commonglobal.h"
#include "devicemanager/fieldstream.h"

namespace Veltrane {
namespace Dacu {

// The field stream of the DACU protocol: positional (names are ignored),
// big-endian integers at their natural width, and real numbers as a signed
// 32-bit count of millionths (-2147.483648 to 2147.483647): written truncated
// toward zero and saturated at the ends of that range, read as the count
// divided by 1 000 000. `float` values are scaled in single precision,
// `double` values in double precision.
//
// Groups and raw byte blocks are not part of the protocol: asking for them is
// a programming error that ends the process.
class VELTRANE_COMMON_EXPORT DacuPacketStream : public Common::FieldStream
{
public:
    // Real numbers, as fixed-point millionths.
    bool read(const QString &name, double &value) override;
    void write(const QString &name, const double &value) override;
    bool read(const QString &name, float &value) override;
    void write(const QString &name, const float &value) override;

    // Integers, big-endian at their natural width.
    bool read(const QString &name, qint64 &value) override;
    void write(const QString &name, const qint64 &value) override;
    bool read(const QString &name, int &value) override;
    void write(const QString &name, const int &value) override;
    bool read(const QString &name, short &value) override;
    void write(const QString &name, const short &value) override;
    bool read(const QString &name, signed char &value) override;
    void write(const QString &name, const signed char &value) override;
    bool read(const QString &name, quint64 &value) override;
    void write(const QString &name, const quint64 &value) override;
    bool read(const QString &name, unsigned int &value) override;
    void write(const QString &name, const unsigned int &value) override;
    bool read(const QString &name, unsigned short &value) override;
    void write(const QString &name, const unsigned short &value) override;
    bool read(const QString &name, unsigned char &value) override;
    void write(const QString &name, const unsigned char &value) override;

    // Byte blocks, refused with texts of their own.
    bool read(const QString &name, char *data, int length) override;
    void write(const QString &name, const char *data, int length) override;

private:
    void refuse(const char *operation) const override;
};

} // namespace Dacu
} // namespace Veltrane
