#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacketstream.h"

#include <QByteArray>
#include <QString>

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
class VELTRANE_COMMON_EXPORT MoogPacketStream : public Common::IPacketStream
{
public:
    MoogPacketStream();
    MoogPacketStream(const MoogPacketStream &other);
    MoogPacketStream(MoogPacketStream &&other) noexcept;
    MoogPacketStream &operator=(const MoogPacketStream &other);
    MoogPacketStream &operator=(MoogPacketStream &&other) noexcept;
    ~MoogPacketStream() override;

    void clear() override;
    QByteArray toStream() const override;
    void fromStream(QByteArray bytes) override;
    void append(QByteArray bytes) override;

    bool beginArrayRead(const QString &name, int &count) override;
    bool endArrayRead(const QString &name) override;
    bool beginObjectRead(const QString &name) override;
    bool endObjectRead(const QString &name) override;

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

private:
    // Moves `size` bytes from the front of the buffer into `out`; false,
    // taking nothing, when it holds fewer.
    bool take(uchar *out, int size);
    bool readHundredths(qint32 &count);
    void writeHundredths(qint32 count);

    QByteArray m_buffer;
};

} // namespace Moog
} // namespace Veltrane
