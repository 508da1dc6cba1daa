/*
 * Sample-by-sample filtering behind a C interface: second-order sections and a Goertzel detector
 * for one frequency. An init call turns frequencies into coefficients and zeroes the history; each
 * later call takes one sample and updates the caller's state, so every signal needs a state of its
 * own.
 */
#include "math/filter.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Stores the coefficients divided by a0 and clears the history.
filter_biquad_s *newBiquad(double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Allocated with malloc, so it must be released with free, not delete.
    auto *state = static_cast<filter_biquad_s *>(std::malloc(sizeof(filter_biquad_s)));
    if (!state)
        return nullptr;
    state->b0 = b0 / a0;
    state->b1 = b1 / a0;
    state->b2 = b2 / a0;
    state->a1 = a1 / a0;
    state->a2 = a2 / a0;
    state->y1 = 0.0;
    state->y2 = 0.0;
    state->x1 = 0.0;
    state->x2 = 0.0;
    return state;
}

filter_biquad_s *newLowPass(double c, double alpha)
{
    // The numerator and denominator sums are both 2 - 2c, so a constant input passes with gain 1.
    return newBiquad((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

} // namespace

extern "C" {

filter_biquad_s *filter_biquad_init(unsigned int type, double f0, double fs, double Q)
{
    const double w0 = kTwoPi * f0 / fs;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * Q);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * c;
    const double a2 = 1.0 - alpha;

    switch (type) {
    case FILTER_BIQUAD_LOWPASS:
        return newLowPass(c, alpha);
    case FILTER_BIQUAD_HIGHPASS:
        return newBiquad((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, a1, a2);
    case FILTER_BIQUAD_BANDPASS:
        return newBiquad(alpha, 0.0, -alpha, a0, a1, a2);
    case FILTER_BIQUAD_NOTCH:
        return newBiquad(1.0, -2.0 * c, 1.0, a0, a1, a2);
    default:
        return nullptr;
    }
}

filter_biquad_s *filter_biquad_init_lpf(double f0, double fs)
{
    const double w0 = kTwoPi * f0 / fs;
    // Equals sin(w0) / (2Q) for Q = 1/sqrt(2), the Butterworth response.
    return newLowPass(std::cos(w0), std::sin(w0) / std::sqrt(2.0));
}

// The state must not be null, which the init functions return for an unknown type or a failed
// allocation.
double filter_biquad_compute(filter_biquad_s *state, double x)
{
    const double y = state->b0 * x + state->b1 * state->x1 + state->b2 * state->x2
        - state->a1 * state->y1 - state->a2 * state->y2;
    // The older slot is filled first; the other order would lose the previous sample.
    state->x2 = state->x1;
    state->x1 = x;
    state->y2 = state->y1;
    state->y1 = y;
    return y;
}

void goertzel_init(goertzel_s *state, int N, double f, double fs)
{
    if (!state)
        return;
    state->f = f;
    state->fs = fs;
    state->n = N;
    state->half_n = N / 2.0;
    // Rounds to the nearest whole bin: N = 100, fs = 1000 and f = 52 give k = 5, so 50 is what
    // gets detected.
    const int k = static_cast<int>(N * f / fs + 0.5);
    const double w = kTwoPi * k / N;
    state->cosine = std::cos(w);
    state->sine = std::sin(w);
    state->coeff = 2.0 * state->cosine;
    state->q0 = 0.0;
    state->q1 = 0.0;
    state->q2 = 0.0;
}

// Samples are not counted here: the caller feeds N of them, reads the result, and initialises
// again before the next block.
goertzel_s *goertzel_execute(goertzel_s *state, double x)
{
    if (!state)
        return nullptr;
    state->q0 = state->coeff * state->q1 - state->q2 + x;
    state->q2 = state->q1;
    state->q1 = state->q0;
    return state;
}

double goertzel_real(const goertzel_s *state)
{
    if (!state)
        return 0.0;
    // Dividing by N/2 scales the result to amplitude for a bin strictly between 0 and N/2.
    return (state->q1 - state->q2 * state->cosine) / state->half_n;
}

double goertzel_imag(const goertzel_s *state)
{
    if (!state)
        return 0.0;
    return state->q2 * state->sine / state->half_n;
}

} // extern "C"
