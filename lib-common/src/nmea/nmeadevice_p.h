#pragma once

#include "nmea/nmeasentence.h"

#include <QIODevice>
#include <QPointer>
#include <QString>

namespace Veltrane {
namespace Nmea {

class NmeaDevicePrivate
{
public:
    // A line is flushed once it holds this many characters without a "$".
    static constexpr int FlushLength = 255;

    // Validates one buffered line and builds its sentence; null when the line
    // is rejected, its identifier is not parsed or a field does not convert.
    static NmeaSentencePointer parseLine(const QString &line, qint64 receiveTime);

    // Not owned; cleared when the device is destroyed.
    QPointer<QIODevice> device;
    // The characters received since the last "$".
    QString line;
};

} // namespace Nmea
} // namespace Veltrane
