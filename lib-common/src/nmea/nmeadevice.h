#pragma once

#include "commonglobal.h"
#include "nmea/nmeasentence.h"

#include <QObject>
#include <QScopedPointer>

class QIODevice;

namespace Veltrane {
namespace Nmea {

class NmeaDevicePrivate;

// Reads NMEA 0183 sentences from a byte device that the caller owns (a serial
// port or any QIODevice), validates them and delivers the parsed ones.
//
// A line runs from one "$" to the next: a sentence is handled when the "$" of
// the next one arrives, and its receive time is that of the read that brought
// the "$". A line is accepted when it holds 8 to 82 characters, begins with
// "$", ends with "\r\n", carries a matching checksum ("*hh" before the line
// end) or none, and has an address of the letters A to Z. A run of 255
// characters without "$" is dropped, and so is whatever follows a zero byte in
// one read. Rejected lines and sentences whose fields do not all convert are
// dropped silently.
class VELTRANE_COMMON_EXPORT NmeaDevice : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(NmeaDevice)

public:
    explicit NmeaDevice(QIODevice *device = nullptr, QObject *parent = nullptr);
    ~NmeaDevice() override;

    // The present device; null once it has been destroyed.
    QIODevice *device() const;
    // Reads from `device` from now on and empties the line buffer. Answers the
    // previous device, or null when `device` is already the present one.
    QIODevice *setDevice(QIODevice *device);

public slots:
    // Reads everything the device has; connected to its readyRead().
    void readReady();

signals:
    // One sentence of GLL, GSA, GSV, HDG, HDT, RMC or ZDA whose fields all
    // converted, emitted in the thread of this object while it reads.
    void onSentence(NmeaSentencePointer sentence);

private:
    QScopedPointer<NmeaDevicePrivate> d_ptr;
};

} // namespace Nmea
} // namespace Veltrane
