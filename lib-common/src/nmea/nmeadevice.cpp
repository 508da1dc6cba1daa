/*
 * Turns the bytes of a QIODevice into sentence objects and hands them out through a signal. The
 * device's readyRead() leads to readReady(), which gathers characters in a line buffer that
 * outlives the single read, so a sentence may arrive in pieces. A "$" closes the line before it;
 * parseLine() then checks that line, clones the prototype for its identifier and lets the clone
 * read the fields.
 */
#include "nmea/nmeadevice.h"
#include "nmea/nmeadevice_p.h"
#include "nmea/nmearegistry_p.h"

#include <QDateTime>
#include <QMetaType>

#include <memory>

namespace Veltrane {
namespace Nmea {

namespace {

// Qt finds a queued argument's type by the spelling used in the signal or connection, so each
// spelling is registered. The static makes this happen once, however many devices are created.
void registerSentenceMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<NmeaSentencePointer>("Veltrane::Nmea::NmeaSentencePointer");
        qRegisterMetaType<NmeaSentencePointer>("Nmea::NmeaSentencePointer");
        qRegisterMetaType<NmeaSentencePointer>("NmeaSentencePointer");
        return true;
    }();
    Q_UNUSED(registered)
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

bool isAddress(const QString &address)
{
    for (QChar c : address) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    }
    return true;
}

} // namespace

NmeaSentencePointer NmeaDevicePrivate::parseLine(const QString &line, qint64 receiveTime)
{
    const int length = line.size();
    if (length <= 7 || length >= 83)
        return {};
    if (!line.startsWith(QLatin1Char('$')) || !line.endsWith(QLatin1String("\r\n")))
        return {};

    // Between the "$" and the line end.
    QString text = line.mid(1, length - 3);
    // The first asterisk must sit three characters before the end, which also guarantees that both
    // digits can be read. "*4A" stands for 4 * 16 + 10 = 74, compared with the XOR of all
    // characters between "$" and "*".
    const int asterisk = text.indexOf(QLatin1Char('*'));
    if (asterisk >= 0) {
        // The checksum: an asterisk and two hexadecimal digits that end the text.
        if (asterisk != text.size() - 3)
            return {};
        const int high = hexDigit(text.at(asterisk + 1));
        const int low = hexDigit(text.at(asterisk + 2));
        if (high < 0 || low < 0)
            return {};
        text.chop(3);
        ushort sum = 0;
        for (QChar c : qAsConst(text))
            sum ^= c.unicode();
        if (sum != ushort(high * 16 + low))
            return {};
    }

    // Empty parts are kept because the readers address fields by position.
    QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QString address = fields.takeFirst();
    if (!isAddress(address))
        return {};

    // "GPRMC" splits into talker "GP" and identifier "RMC". An empty address passes the letter
    // check but finds no prototype here.
    const QString id = address.mid(2, 3);
    const INmeaSentence *prototype = nmeaSentencePrototype(id);
    if (!prototype)
        return {};

    // The prototype is shared and const, so a clone is filled instead. The unique_ptr frees it
    // when read() fails.
    std::unique_ptr<INmeaSentence> sentence(prototype->clone());
    sentence->setReceiveTime(receiveTime);
    sentence->setId(id);
    sentence->setTalker(address.left(2));
    sentence->setSentence(line);
    sentence->setStatus(NmeaStatusValid);
    if (!sentence->read(fields))
        return {};
    return NmeaSentencePointer(sentence.release());
}

NmeaDevice::NmeaDevice(QIODevice *device, QObject *parent)
    : QObject(parent), d_ptr(new NmeaDevicePrivate)
{
    registerSentenceMetaTypes();
    setDevice(device);
}

// Defined here because QScopedPointer needs the complete private class to delete it.
NmeaDevice::~NmeaDevice() = default;

QIODevice *NmeaDevice::device() const
{
    Q_D(const NmeaDevice);
    return d->device;
}

QIODevice *NmeaDevice::setDevice(QIODevice *device)
{
    Q_D(NmeaDevice);
    if (device == d->device)
        return nullptr;
    QIODevice *previous = d->device;
    if (previous)
        disconnect(previous, SIGNAL(readyRead()), this, SLOT(readReady()));
    // A partial line from the previous device must not be joined to the first bytes of the new
    // one.
    d->line.clear();
    d->device = device;
    if (device)
        connect(device, SIGNAL(readyRead()), this, SLOT(readReady()));
    return previous;
}

void NmeaDevice::readReady()
{
    Q_D(NmeaDevice);
    QIODevice *device = d->device;
    if (!device)
        return;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray bytes = device->readAll();
    const int zero = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(bytes.constData(), zero < 0 ? bytes.size() : zero);

    // A listener may delete this object or switch devices while it runs.
    const QPointer<NmeaDevice> self(this);
    for (QChar c : text) {
        // Tested before the character is appended, so the "$" starts the new line. A line flushed
        // for its length goes through parseLine() too, which rejects it as too long.
        if ((c == QLatin1Char('$') && !d->line.isEmpty())
            || d->line.size() >= NmeaDevicePrivate::FlushLength) {
            const NmeaSentencePointer sentence = NmeaDevicePrivate::parseLine(d->line, now);
            // Emptied before the signal, so a listener that causes another read starts with a
            // clean buffer.
            d->line.clear();
            if (sentence) {
                emit onSentence(sentence);
                // The order matters: once this object is gone, d dangles and must not be touched.
                // The remaining characters of this read are dropped in both cases.
                if (!self || d->device != device)
                    return;
            }
        }
        d->line.append(c);
    }
}

} // namespace Nmea
} // namespace Veltrane
