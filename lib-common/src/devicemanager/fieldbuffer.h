#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>
#include <utility>

namespace Veltrane {
namespace Common {

// The byte buffer behind a positional field stream or a protocol's receive
// buffer: writes append at the back, reads take from the front. Taking bytes
// moves a read offset instead of the bytes that remain, so a read costs the
// same however much is buffered; the taken bytes are released when they are
// the larger part of the buffer.
class FieldBuffer
{
public:
    FieldBuffer() = default;
    FieldBuffer(const FieldBuffer &other) = default;
    FieldBuffer &operator=(const FieldBuffer &other) = default;
    // The moved-from buffer is left empty.
    FieldBuffer(FieldBuffer &&other) noexcept
        : m_bytes(std::move(other.m_bytes)), m_offset(other.m_offset)
    {
        other.clear();
    }
    FieldBuffer &operator=(FieldBuffer &&other) noexcept
    {
        m_bytes = std::move(other.m_bytes);
        m_offset = other.m_offset;
        other.clear();
        return *this;
    }

    void clear()
    {
        m_bytes.clear();
        m_offset = 0;
    }

    // The bytes not yet taken.
    QByteArray bytes() const { return m_offset == 0 ? m_bytes : m_bytes.mid(m_offset); }
    // Replaces the buffer, to be read from the start.
    void assign(const QByteArray &bytes)
    {
        m_bytes = bytes;
        m_offset = 0;
    }
    void append(const QByteArray &bytes)
    {
        compact();
        m_bytes += bytes;
    }
    void append(const char *data, int length)
    {
        compact();
        m_bytes.append(data, length);
    }

    int size() const { return m_bytes.size() - m_offset; }
    bool isEmpty() const { return size() == 0; }
    const char *data() const { return m_bytes.constData() + m_offset; }
    quint8 at(int index) const { return quint8(data()[index]); }
    // Index of the first `byte` at `from` or later, -1 when there is none.
    int indexOf(char byte, int from = 0) const
    {
        const int found = m_bytes.indexOf(byte, m_offset + from);
        return found < 0 ? -1 : found - m_offset;
    }
    // The next `length` bytes, without taking them.
    QByteArray peek(int length) const { return m_bytes.mid(m_offset, length); }
    // The `length` bytes from index `from`, without taking them.
    QByteArray peek(int from, int length) const { return m_bytes.mid(m_offset + from, length); }

    // Drops the first `count` bytes (all of them when fewer are buffered).
    void skip(int count)
    {
        m_offset += qBound(0, count, size());
        if (m_offset == m_bytes.size())
            clear();
    }

    // `length` bytes into `data`; false, taking nothing, when fewer are buffered.
    bool take(char *data, int length)
    {
        if (length <= 0)
            return true;
        if (size() < length)
            return false;
        std::memcpy(data, this->data(), size_t(length));
        skip(length);
        return true;
    }

    // An integer of sizeof(T) bytes, most significant first; false, taking
    // nothing and leaving `value` alone, when fewer bytes are buffered.
    template <typename T>
    bool takeBigEndian(T &value)
    {
        if (size() < int(sizeof(T)))
            return false;
        value = qFromBigEndian<T>(data());
        skip(int(sizeof(T)));
        return true;
    }

    template <typename T>
    void putBigEndian(T value)
    {
        char bytes[sizeof(T)];
        qToBigEndian<T>(value, bytes);
        append(bytes, int(sizeof(T)));
    }

private:
    void compact()
    {
        if (m_offset > 0 && m_offset >= m_bytes.size() / 2) {
            m_bytes.remove(0, m_offset);
            m_offset = 0;
        }
    }

    QByteArray m_bytes;
    int m_offset = 0;
};

} // namespace Common
} // namespace Veltrane
