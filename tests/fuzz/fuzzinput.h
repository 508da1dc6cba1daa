#pragma once

// Helpers of the fuzz targets that feed a reader as a device would.

#include <QByteArray>
#include <QVector>

#include <cstdlib>

namespace Veltrane {
namespace Fuzz {

// Ends the run, so that libFuzzer keeps the input, when `condition` fails.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// `input` cut into chunks of 1 to `maxChunk` bytes. The sizes are drawn from
// the input itself, so every input replays alike.
inline QVector<QByteArray> chunksOf(const QByteArray &input, int maxChunk)
{
    quint64 state = 14695981039346656037ull;
    for (char c : input)
        state = (state ^ quint8(c)) * 1099511628211ull;
    state |= 1;

    QVector<QByteArray> chunks;
    for (int at = 0; at < input.size();) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        chunks << input.mid(at, 1 + int(state % quint64(maxChunk)));
        at += chunks.last().size();
    }
    return chunks;
}

// Hands `input` to `feed` in the chunks of chunksOf.
template <class Feed>
void feedInChunks(const QByteArray &input, int maxChunk, Feed feed)
{
    for (const QByteArray &chunk : chunksOf(input, maxChunk))
        feed(chunk);
}

} // namespace Fuzz
} // namespace Veltrane
