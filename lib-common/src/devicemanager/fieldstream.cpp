/*
 * Implements the parts a positional stream has in common: handling of the byte buffer, and a
 * refusal for every field operation. A protocol's stream overrides the operations it carries; a
 * call to one it leaves alone lands here and goes to its own refuse(). Reads pass through
 * refused() to gain a false result, while writes call refuse() directly because they return
 * nothing.
 */
#include "devicemanager/fieldstream.h"

namespace Veltrane {
namespace Common {

FieldStream::FieldStream() = default;

FieldStream::FieldStream(const FieldStream &other) = default;

// The source stream's buffer is left empty, since FieldBuffer's move clears it.
FieldStream::FieldStream(FieldStream &&other) noexcept = default;

FieldStream &FieldStream::operator=(const FieldStream &other) = default;

FieldStream &FieldStream::operator=(FieldStream &&other) noexcept = default;

FieldStream::~FieldStream() = default;

void FieldStream::clear()
{
    m_buffer.clear();
}

// Gives only the bytes not yet read and takes none of them: after 2 of 6 bytes are read, it
// returns the last 4.
QByteArray FieldStream::toStream() const
{
    return m_buffer.bytes();
}

// Unread bytes from before are lost; use append() to keep them.
void FieldStream::fromStream(QByteArray bytes)
{
    m_buffer.assign(bytes);
}

// May first discard bytes already read, so a pointer into the buffer does not survive this call.
void FieldStream::append(QByteArray bytes)
{
    m_buffer.append(bytes);
}

bool FieldStream::refused(const char *operation) const
{
    refuse(operation);
    return false;
}

// The count is zeroed before the refusal, so a caller that loops over it without checking the
// result does nothing.
bool FieldStream::beginArrayRead(const QString &, int &count)
{
    count = 0;
    return refused("beginArrayRead");
}

bool FieldStream::endArrayRead(const QString &)
{
    return refused("endArrayRead");
}

bool FieldStream::beginObjectRead(const QString &)
{
    return refused("beginObjectRead");
}

bool FieldStream::endObjectRead(const QString &)
{
    return refused("endObjectRead");
}

// Leaves `data` untouched, as the reads below leave `value`, so callers must check the result
// before using either.
bool FieldStream::read(const QString &, char *, int)
{
    return refused("read(char *, int)");
}

bool FieldStream::read(const QString &, double &)
{
    return refused("read(double)");
}

bool FieldStream::read(const QString &, float &)
{
    return refused("read(float)");
}

bool FieldStream::read(const QString &, qint64 &)
{
    return refused("read(qint64)");
}

// Overloads do not fall back on one another: a stream that overrides only this one still refuses a
// short or an unsigned int.
bool FieldStream::read(const QString &, int &)
{
    return refused("read(int)");
}

bool FieldStream::read(const QString &, short &)
{
    return refused("read(short)");
}

bool FieldStream::read(const QString &, signed char &)
{
    return refused("read(signed char)");
}

bool FieldStream::read(const QString &, quint64 &)
{
    return refused("read(quint64)");
}

bool FieldStream::read(const QString &, unsigned int &)
{
    return refused("read(unsigned int)");
}

bool FieldStream::read(const QString &, unsigned short &)
{
    return refused("read(unsigned short)");
}

bool FieldStream::read(const QString &, unsigned char &)
{
    return refused("read(unsigned char)");
}

// If refuse() returns, the caller gets no sign that the write was dropped; the bytes are simply
// absent from toStream().
void FieldStream::beginArrayWrite(const QString &, int)
{
    refuse("beginArrayWrite");
}

void FieldStream::endArrayWrite(const QString &)
{
    refuse("endArrayWrite");
}

void FieldStream::beginObjectWrite(const QString &)
{
    refuse("beginObjectWrite");
}

void FieldStream::endObjectWrite(const QString &)
{
    refuse("endObjectWrite");
}

void FieldStream::write(const QString &, const char *, int)
{
    refuse("write(const char *, int)");
}

void FieldStream::write(const QString &, const double &)
{
    refuse("write(double)");
}

void FieldStream::write(const QString &, const float &)
{
    refuse("write(float)");
}

void FieldStream::write(const QString &, const qint64 &)
{
    refuse("write(qint64)");
}

void FieldStream::write(const QString &, const int &)
{
    refuse("write(int)");
}

void FieldStream::write(const QString &, const short &)
{
    refuse("write(short)");
}

void FieldStream::write(const QString &, const signed char &)
{
    refuse("write(signed char)");
}

void FieldStream::write(const QString &, const quint64 &)
{
    refuse("write(quint64)");
}

void FieldStream::write(const QString &, const unsigned int &)
{
    refuse("write(unsigned int)");
}

void FieldStream::write(const QString &, const unsigned short &)
{
    refuse("write(unsigned short)");
}

void FieldStream::write(const QString &, const unsigned char &)
{
    refuse("write(unsigned char)");
}

} // namespace Common
} // namespace Veltrane
