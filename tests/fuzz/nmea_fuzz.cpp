// The NMEA reader over bytes from a device, fed in chunks of random sizes.
// The chunking is drawn from the input itself, so every input replays alike.
// Without a zero byte (which drops the rest of one read) the chunking must not
// change what is delivered: the same input fed at once must give the same
// sentences, each of them a well-formed line.

#include "../support/bytepipe.h"
#include "fuzzinput.h"
#include "nmea/nmeadevice.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

using Veltrane::Nmea::NmeaDevice;
using Veltrane::Nmea::NmeaSentencePointer;
using Veltrane::Nmea::NmeaStatusValid;
using Veltrane::Fuzz::check;

namespace {

QStringList feed(const QByteArray &input, bool chunked)
{
    Veltrane::Test::BytePipe pipe;
    NmeaDevice reader(&pipe);
    QStringList texts;
    QObject::connect(&reader, &NmeaDevice::onSentence, [&texts](NmeaSentencePointer sentence) {
        const QString text = sentence->sentence();
        check(text.size() > 7 && text.size() < 83);
        check(text.startsWith(QLatin1Char('$')) && text.endsWith(QLatin1String("\r\n")));
        check(sentence->status() == NmeaStatusValid);
        check(sentence->id().size() == 3);
        texts << text;
    });

    if (chunked) {
        for (const QByteArray &chunk : Veltrane::Fuzz::chunksOf(input, 48))
            pipe.feed(chunk);
    } else {
        pipe.feed(input);
    }
    pipe.feed("$"); // hands over the last line
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QStringList chunked = feed(input, true);
    if (!input.contains('\0'))
        check(feed(input, false) == chunked);
    return 0;
}
