/*
 * Encodes and decodes the value part of transmitter packets as a length byte followed by a byte, a
 * text or a decimal number written as text.
 */
#include "devicemanager/drivers/veltrane/tx/txpacket.h"

#include <QByteArray>

#include <cmath>
#include <limits>

namespace Veltrane {
namespace Tx {

int writeRequest(Common::IPacketStream *stream)
{
    return writeByteValue(stream, QStringLiteral("value"), 0);
}

int writeByteValue(Common::IPacketStream *stream, const QString &name, unsigned char value)
{
    if (!stream)
        return -1;
    stream->write(QStringLiteral("length"), static_cast<unsigned char>(1));
    stream->write(name, value);
    return 0;
}

bool readTextValue(Common::IPacketStream *stream, const QString &name, QString &text)
{
    unsigned char length = 0;
    if (!stream || !stream->read(QStringLiteral("length"), length))
        return false;
    // Room for 255 bytes, the largest length a byte can give, so no received length can overrun
    // it.
    char bytes[std::numeric_limits<unsigned char>::max()];
    if (!stream->read(name, bytes, length))
        return false;
    text = QString::fromUtf8(bytes, length);
    return true;
}

QString decimalText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

double decimalValue(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

int writeDecimalValue(Common::IPacketStream *stream, double value, int decimals)
{
    if (!stream || !std::isfinite(value))
        return -1;
    const QByteArray text = decimalText(value, decimals).toUtf8();
    // The size is checked before the first write, so a refused value leaves no stray length byte.
    // 2.5 with two decimals becomes 4, then "2.50"; 1e300 needs over 300 digits and is refused.
    if (text.size() > std::numeric_limits<unsigned char>::max())
        return -1;
    stream->write(QStringLiteral("length"), static_cast<unsigned char>(text.size()));
    stream->write(QStringLiteral("value"), text.constData(), text.size());
    return 0;
}

} // namespace Tx
} // namespace Veltrane
