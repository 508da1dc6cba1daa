#pragma once

#include "commonglobal.h"
#include "devicemanager/fieldstream.h"

namespace Veltrane {
namespace Tx {

// The field stream of the transmitter protocol: positional (names are
// ignored), with single bytes, 16-bit unsigned numbers (big-endian) and raw
// byte blocks. A read that fails takes nothing and leaves its value alone.
//
// Every other operation is a programming error that ends the process.
class VELTRANE_COMMON_EXPORT TxPacketStream : public Common::FieldStream
{
public:
    // The number of bytes not yet read.
    int size() const;

    // False when `data` is null or fewer than `length` bytes are buffered; a
    // `length` of 0 or less takes nothing and succeeds.
    bool read(const QString &name, char *data, int length) override;
    bool read(const QString &name, unsigned short &value) override;
    bool read(const QString &name, unsigned char &value) override;

    // Appends nothing for a null `data` or a `length` of 0 or less.
    void write(const QString &name, const char *data, int length) override;
    void write(const QString &name, const unsigned short &value) override;
    void write(const QString &name, const unsigned char &value) override;

    // The other operations, refused by the base.
    using Common::FieldStream::read;
    using Common::FieldStream::write;

private:
    void refuse(const char *operation) const override;
};

} // namespace Tx
} // namespace Veltrane
