#pragma once

#include "commonglobal.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Veltrane {
namespace Common {

// Positional encoder and decoder of a packet's fields over one byte buffer.
// Each protocol has its own (byte order, number formats), so a packet's field
// code is written once against this interface.
//
// Every field operation takes the field's name first; the names document the
// layout and streams may ignore them. Reads take the value from the front of
// the buffer and answer true when they could; false when the buffer holds too
// few bytes or the stream does not support the operation (the value must then
// not be relied on). Writes append to the buffer.
class VELTRANE_COMMON_EXPORT IPacketStream
{
public:
    IPacketStream();
    virtual ~IPacketStream();

    virtual void clear() = 0;
    // The whole buffer: the fields written so far.
    virtual QByteArray toStream() const = 0;
    // Replaces the buffer, to be read from the start.
    virtual void fromStream(QByteArray bytes) = 0;
    virtual void append(QByteArray bytes) = 0;

    // Counted and nested groups, for formats that need them.
    virtual bool beginArrayRead(const QString &name, int &count) = 0;
    virtual bool endArrayRead(const QString &name) = 0;
    virtual bool beginObjectRead(const QString &name) = 0;
    virtual bool endObjectRead(const QString &name) = 0;

    // `length` raw bytes into `data`.
    virtual bool read(const QString &name, char *data, int length) = 0;
    virtual bool read(const QString &name, double &value) = 0;
    virtual bool read(const QString &name, float &value) = 0;
    virtual bool read(const QString &name, qint64 &value) = 0;
    virtual bool read(const QString &name, int &value) = 0;
    virtual bool read(const QString &name, short &value) = 0;
    virtual bool read(const QString &name, signed char &value) = 0;
    virtual bool read(const QString &name, quint64 &value) = 0;
    virtual bool read(const QString &name, unsigned int &value) = 0;
    virtual bool read(const QString &name, unsigned short &value) = 0;
    virtual bool read(const QString &name, unsigned char &value) = 0;

    virtual void beginArrayWrite(const QString &name, int count) = 0;
    virtual void endArrayWrite(const QString &name) = 0;
    virtual void beginObjectWrite(const QString &name) = 0;
    virtual void endObjectWrite(const QString &name) = 0;

    // Appends `length` raw bytes.
    virtual void write(const QString &name, const char *data, int length) = 0;
    virtual void write(const QString &name, const double &value) = 0;
    virtual void write(const QString &name, const float &value) = 0;
    virtual void write(const QString &name, const qint64 &value) = 0;
    virtual void write(const QString &name, const int &value) = 0;
    virtual void write(const QString &name, const short &value) = 0;
    virtual void write(const QString &name, const signed char &value) = 0;
    virtual void write(const QString &name, const quint64 &value) = 0;
    virtual void write(const QString &name, const unsigned int &value) = 0;
    virtual void write(const QString &name, const unsigned short &value) = 0;
    virtual void write(const QString &name, const unsigned char &value) = 0;

protected:
    // Streams are values: a copy owns a copy of the buffer.
    IPacketStream(const IPacketStream &) = default;
    IPacketStream &operator=(const IPacketStream &) = default;
};

} // namespace Common
} // namespace Veltrane
