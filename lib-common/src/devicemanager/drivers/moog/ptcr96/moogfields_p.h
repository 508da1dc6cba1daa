#pragma once

#include "devicemanager/ipacketstream.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace Veltrane {
namespace Moog {

// FieldReader and FieldWriter share their members, so that one function
// template can give the fields of a wire form for both directions:
//
//     template <class Io, class Record>
//     int jogFields(Io &&io, Record &jog)
//     {
//         return io.field(QStringLiteral("command"), jog.command).field(...).result();
//     }
//
// called as jogFields(FieldReader(stream), jog) and jogFields(FieldWriter(stream), jog).

// Takes fields from a stream in order and stops at the first that is missing.
class FieldReader
{
public:
    explicit FieldReader(Common::IPacketStream *stream) : m_stream(stream), m_ok(stream != nullptr) {}

    template <class T>
    FieldReader &field(const QString &name, T &value)
    {
        if (m_ok)
            m_ok = m_stream->read(name, value);
        return *this;
    }

    // `length` raw bytes into `bytes`, resized to `length` first.
    FieldReader &bytes(const QString &name, QByteArray &bytes, int length)
    {
        if (m_ok) {
            bytes.resize(length);
            m_ok = length == 0 || m_stream->read(name, bytes.data(), length);
        }
        return *this;
    }

    // Element i of each array in turn: a[0], b[0], a[1], b[1].
    template <class A, class B>
    FieldReader &interleaved(const QString &nameA, A &a, const QString &nameB, B &b)
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            field(nameA, a[i]).field(nameB, b[i]);
        return *this;
    }

    bool ok() const { return m_ok; }
    int result() const { return m_ok ? 0 : -1; }

private:
    Common::IPacketStream *m_stream;
    bool m_ok;
};

// Puts fields into a stream in order.
class FieldWriter
{
public:
    explicit FieldWriter(Common::IPacketStream *stream) : m_stream(stream) {}

    template <class T>
    FieldWriter &field(const QString &name, const T &value)
    {
        if (m_stream)
            m_stream->write(name, value);
        return *this;
    }

    // The first `length` bytes of `bytes`.
    FieldWriter &bytes(const QString &name, const QByteArray &bytes, int length)
    {
        if (m_stream)
            m_stream->write(name, bytes.constData(), length);
        return *this;
    }

    template <class A, class B>
    FieldWriter &interleaved(const QString &nameA, const A &a, const QString &nameB, const B &b)
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            field(nameA, a[i]).field(nameB, b[i]);
        return *this;
    }

    int result() const { return m_stream ? 0 : -1; }

private:
    Common::IPacketStream *m_stream;
};

// Dump values: a bit as "true" or "false", a byte array as the text before its
// first zero byte.
inline QString flag(unsigned int bits, unsigned int mask)
{
    return (bits & mask) ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString text(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// "zoom[i] = z\r\n" and "focus[i] = f\r\n" for both lenses.
inline QString dumpZoomFocus(const std::array<quint8, 2> &zoom, const std::array<quint8, 2> &focus)
{
    QString dump;
    for (int i = 0; i < 2; ++i) {
        dump += QStringLiteral("zoom[%1] = %2\r\n").arg(i).arg(uint(zoom[i]));
        dump += QStringLiteral("focus[%1] = %2\r\n").arg(i).arg(uint(focus[i]));
    }
    return dump;
}

} // namespace Moog
} // namespace Veltrane
