#pragma once

// The earth's heliocentric periodic terms of the sun tracker (internal to the library).

namespace Veltrane {
namespace Common {
namespace SunTrackerTerms {

// Rows of amplitude A, phase B (radians), frequency C (radians per Julian millennium).
struct Series
{
    const double (*terms)[3];
    int count;
};

extern const Series kLongitude[6]; // L0 .. L5
extern const Series kLatitude[2];  // B0, B1
extern const Series kRadius[5];    // R0 .. R4

} // namespace SunTrackerTerms
} // namespace Common
} // namespace Veltrane
