#pragma once

#include "commonglobal.h"
#include "devicemanager/fieldstream.h"
#include "devicemanager/ipacketstream.h"

namespace Veltrane {
namespace Tx {

// The field stream of the transmitter protocol: positional (names are
// ignored), with single bytes, 16-bit unsigned numbers (big-endian) and raw
// byte blocks. A read that fails takes nothing and leaves its value alone.
//
// Every other operation is a programming error that ends the process.
class VELTRANE_COMMON_EXPORT TxPacketStream : public Common::IPacketStream
{
public:
    TxPacketStream();
    TxPacketStream(const TxPacketStream &other);
    TxPacketStream(TxPacketStream &&other) noexcept;
    TxPacketStream &operator=(const TxPacketStream &other);
    TxPacketStream &operator=(TxPacketStream &&other) noexcept;
    ~TxPacketStream() override;

    void clear() override;
    QByteArray toStream() const override;
    void fromStream(QByteArray bytes) override;
    void append(QByteArray bytes) override;

    bool beginArrayRead(const QString &name, int &count) override;
    bool endArrayRead(const QString &name) override;
    bool beginObjectRead(const QString &name) override;
    bool endObjectRead(const QString &name) override;

    // False when `data` is null or fewer than `length` bytes are buffered; a
    // `length` of 0 or less takes nothing and succeeds.
    bool read(const QString &name, char *data, int length) override;
    bool read(const QString &name, double &value) override;
    bool read(const QString &name, float &value) override;
    bool read(const QString &name, qint64 &value) override;
    bool read(const QString &name, int &value) override;
    bool read(const QString &name, short &value) override;
    bool read(const QString &name, signed char &value) override;
    bool read(const QString &name, quint64 &value) override;
    bool read(const QString &name, unsigned int &value) override;
    bool read(const QString &name, unsigned short &value) override;
    bool read(const QString &name, unsigned char &value) override;

    void beginArrayWrite(const QString &name, int count) override;
    void endArrayWrite(const QString &name) override;
    void beginObjectWrite(const QString &name) override;
    void endObjectWrite(const QString &name) override;

    // Appends nothing for a null `data` or a `length` of 0 or less.
    void write(const QString &name, const char *data, int length) override;
    void write(const QString &name, const double &value) override;
    void write(const QString &name, const float &value) override;
    void write(const QString &name, const qint64 &value) override;
    void write(const QString &name, const int &value) override;
    void write(const QString &name, const short &value) override;
    void write(const QString &name, const signed char &value) override;
    void write(const QString &name, const quint64 &value) override;
    void write(const QString &name, const unsigned int &value) override;
    void write(const QString &name, const unsigned short &value) override;
    void write(const QString &name, const unsigned char &value) override;

    // The number of bytes not yet read.
    int size() const;

private:
    Common::FieldBuffer m_buffer;
};

} // namespace Tx
} // namespace Veltrane
