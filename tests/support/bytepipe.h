#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace Veltrane {
namespace Test {

// A sequential read-only device fed by hand: feed() appends bytes and emits
// readyRead() at once, as a serial port does when bytes arrive.
class BytePipe : public QIODevice
{
public:
    BytePipe() { open(QIODevice::ReadOnly); }

    void feed(const QByteArray &bytes)
    {
        m_buffer += bytes;
        emit readyRead();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_buffer.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_buffer.size());
        std::memcpy(data, m_buffer.constData(), size_t(count));
        m_buffer.remove(0, int(count));
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_buffer;
};

} // namespace Test
} // namespace Veltrane
