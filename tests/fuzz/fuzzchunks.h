#pragma once

// Helpers of the reader fuzz targets: readers of device bytes are fed in
// chunks of random sizes drawn from the input itself, so that every input
// replays alike.

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace Veltrane {
namespace Fuzz {

// Stops the run, as libFuzzer reports a crash.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Hands `input` to `feed` in consecutive chunks of 1 to `maxChunk` bytes.
template <class Feed>
void feedInChunks(const QByteArray &input, int maxChunk, Feed feed)
{
    // FNV-1a of the input seeds a xorshift generator (never zero).
    quint64 state = 14695981039346656037ull;
    for (char c : input)
        state = (state ^ quint8(c)) * 1099511628211ull;
    state |= 1;
    int at = 0;
    while (at < input.size()) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int size = 1 + int(state % quint64(maxChunk));
        feed(input.mid(at, size));
        at += size;
    }
}

} // namespace Fuzz
} // namespace Veltrane
