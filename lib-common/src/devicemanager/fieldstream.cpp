#include "devicemanager/fieldstream.h"

namespace Veltrane {
namespace Common {

FieldStream::FieldStream() = default;

FieldStream::FieldStream(const FieldStream &other) = default;

FieldStream::FieldStream(FieldStream &&other) noexcept = default;

FieldStream &FieldStream::operator=(const FieldStream &other) = default;

FieldStream &FieldStream::operator=(FieldStream &&other) noexcept = default;

FieldStream::~FieldStream() = default;

void FieldStream::clear()
{
    m_buffer.clear();
}

QByteArray FieldStream::toStream() const
{
    return m_buffer.bytes();
}

void FieldStream::fromStream(QByteArray bytes)
{
    m_buffer.assign(bytes);
}

void FieldStream::append(QByteArray bytes)
{
    m_buffer.append(bytes);
}

bool FieldStream::refused() const
{
    refuse();
    return false;
}

bool FieldStream::beginArrayRead(const QString &, int &count)
{
    count = 0;
    return refused();
}

bool FieldStream::endArrayRead(const QString &)
{
    return refused();
}

bool FieldStream::beginObjectRead(const QString &)
{
    return refused();
}

bool FieldStream::endObjectRead(const QString &)
{
    return refused();
}

bool FieldStream::read(const QString &, char *, int)
{
    return refused();
}

bool FieldStream::read(const QString &, double &)
{
    return refused();
}

bool FieldStream::read(const QString &, float &)
{
    return refused();
}

bool FieldStream::read(const QString &, qint64 &)
{
    return refused();
}

bool FieldStream::read(const QString &, int &)
{
    return refused();
}

bool FieldStream::read(const QString &, short &)
{
    return refused();
}

bool FieldStream::read(const QString &, signed char &)
{
    return refused();
}

bool FieldStream::read(const QString &, quint64 &)
{
    return refused();
}

bool FieldStream::read(const QString &, unsigned int &)
{
    return refused();
}

bool FieldStream::read(const QString &, unsigned short &)
{
    return refused();
}

bool FieldStream::read(const QString &, unsigned char &)
{
    return refused();
}

void FieldStream::beginArrayWrite(const QString &, int)
{
    refuse();
}

void FieldStream::endArrayWrite(const QString &)
{
    refuse();
}

void FieldStream::beginObjectWrite(const QString &)
{
    refuse();
}

void FieldStream::endObjectWrite(const QString &)
{
    refuse();
}

void FieldStream::write(const QString &, const char *, int)
{
    refuse();
}

void FieldStream::write(const QString &, const double &)
{
    refuse();
}

void FieldStream::write(const QString &, const float &)
{
    refuse();
}

void FieldStream::write(const QString &, const qint64 &)
{
    refuse();
}

void FieldStream::write(const QString &, const int &)
{
    refuse();
}

void FieldStream::write(const QString &, const short &)
{
    refuse();
}

void FieldStream::write(const QString &, const signed char &)
{
    refuse();
}

void FieldStream::write(const QString &, const quint64 &)
{
    refuse();
}

void FieldStream::write(const QString &, const unsigned int &)
{
    refuse();
}

void FieldStream::write(const QString &, const unsigned short &)
{
    refuse();
}

void FieldStream::write(const QString &, const unsigned char &)
{
    refuse();
}

} // namespace Common
} // namespace Veltrane
