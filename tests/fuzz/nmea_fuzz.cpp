// The NMEA reader over bytes from a device, fed in chunks of random sizes.
// The chunking is drawn from the input itself, so every input replays alike.
// Without a zero byte (which drops the rest of one read) the chunking must not
// change what is delivered: the same input fed at once must give the same
// sentences, each of them a well-formed line.

#include "../support/bytepipe.h"
#include "nmea/nmeadevice.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

using Veltrane::Nmea::NmeaDevice;
using Veltrane::Nmea::NmeaSentencePointer;
using Veltrane::Nmea::NmeaStatusValid;

namespace {

quint64 hashOf(const QByteArray &bytes)
{
    quint64 hash = 14695981039346656037ull;
    for (char c : bytes)
        hash = (hash ^ quint8(c)) * 1099511628211ull;
    return hash | 1;
}

quint64 nextRandom(quint64 &state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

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
        quint64 state = hashOf(input);
        int at = 0;
        while (at < input.size()) {
            const int size = 1 + int(nextRandom(state) % 48);
            pipe.feed(input.mid(at, size));
            at += size;
        }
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
