/*
 * Checks the C filters, biquad and Goertzel, and the C++ classes DcFilter, EmaFilter and
 * ImpulseFilter against values worked out by hand or from closed formulas. The C filters keep
 * their history in a struct passed to each call, while the classes hold it inside the object.
 * Either way an output depends on the samples fed before it, so the tests begin with fresh or
 * reset state and feed samples in order. Exact comparison is used where the arithmetic has no
 * rounding to hide, and a tolerance elsewhere.
 */
#include "math/dcfilter.h"
#include "math/emafilter.h"
#include "math/filter.h"
#include "math/impulsefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

using Veltrane::Common::DcFilter;
using Veltrane::Common::EmaFilter;
using Veltrane::Common::ImpulseFilter;

namespace {

constexpr double kPi = 3.141592653589793;

// The caller releases biquad states with the C allocator.
using BiquadPtr = std::unique_ptr<filter_biquad_s, decltype(&std::free)>;

// Takes ownership of the state. A null result from an init call gives an empty pointer, for which
// the deleter is not run, so callers can test the wrapper itself.
BiquadPtr biquad(filter_biquad_s *state) { return BiquadPtr(state, &std::free); }

// Steady-state gain for a constant (f = 0) or a sine that fits whole cycles into 1000
// samples, from the output's RMS over those samples.
double gainAt(filter_biquad_s *state, double f, double fs)
{
    double sumSquares = 0.0;
    // The first 3000 samples only let the start-up transient die out; the last 1000 are measured.
    for (int n = 0; n < 4000; ++n) {
        const double x = f == 0.0 ? 1.0 : std::sin(2.0 * kPi * f * n / fs);
        const double y = filter_biquad_compute(state, x);
        if (n >= 3000)
            sumSquares += y * y;
    }
    const double rms = std::sqrt(sumSquares / 1000.0);
    // A sine of amplitude A has an RMS of A / sqrt(2), so the factor restores the amplitude. A
    // constant's RMS is already its magnitude.
    return f == 0.0 ? rms : rms * std::sqrt(2.0);
}

TEST(Biquad, LowPassForJoystickHasButterworthCoefficients)
{
    // 5 Hz cut-off at 50 Hz, as the input manager smooths the joystick.
    const BiquadPtr state = biquad(filter_biquad_init_lpf(5.0, 50.0));
    // The fatal form is needed because the lines below dereference the state.
    ASSERT_TRUE(state);
    // The numbers give unity gain at DC: b0 + b1 + b2 and 1 + a1 + a2 both come to about 0.269821.
    // b1 is twice b0, and b2 equals b0.
    EXPECT_NEAR(state->b0, 0.0674552738890719, 1e-12);
    EXPECT_NEAR(state->b1, 0.1349105477781438, 1e-12);
    EXPECT_NEAR(state->b2, 0.0674552738890719, 1e-12);
    EXPECT_NEAR(state->a1, -1.1429805025399011, 1e-12);
    EXPECT_NEAR(state->a2, 0.4128015980961886, 1e-12);
    EXPECT_EQ(state->x1, 0.0);
    EXPECT_EQ(state->x2, 0.0);
    EXPECT_EQ(state->y1, 0.0);
    EXPECT_EQ(state->y2, 0.0);
}

TEST(Biquad, LowPassSettlesAtUnityAndFirstOutputIsB0TimesInput)
{
    const BiquadPtr state = biquad(filter_biquad_init_lpf(5.0, 50.0));
    ASSERT_TRUE(state);
    const double b0 = state->b0;
    // With an empty history every term but b0 * x is zero, so this must be the very first call on
    // the state.
    EXPECT_DOUBLE_EQ(filter_biquad_compute(state.get(), 1.0), b0);
    double y = 0.0;
    for (int i = 0; i < 200; ++i)
        y = filter_biquad_compute(state.get(), 1.0);
    EXPECT_NEAR(y, 1.0, 1e-9);
}

TEST(Biquad, ComputeIsDirectFormOne)
{
    // The feedback coefficients are subtracted, so a1 = -0.5 appears as + 0.5 * y1 in the expected
    // value. The outputs are 0.5, 1.5, 0.75 and 0.25; the second, for example, is 0.5 * 2 + 0.25 *
    // 1 + 0.5 * 0.5.
    filter_biquad_s state{0.5, 0.25, 0.125, -0.5, 0.25, 0.0, 0.0, 0.0, 0.0};
    const double inputs[] = {1.0, 2.0, -1.0, 0.5};
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double x : inputs) {
        const double expected = 0.5 * x + 0.25 * x1 + 0.125 * x2 + 0.5 * y1 - 0.25 * y2;
        EXPECT_DOUBLE_EQ(filter_biquad_compute(&state, x), expected);
        // The older slot is filled first; the other order would overwrite x1 before it had moved
        // to x2.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
    EXPECT_DOUBLE_EQ(state.x1, 0.5);
    EXPECT_DOUBLE_EQ(state.x2, -1.0);
    EXPECT_DOUBLE_EQ(state.y1, y1);
    EXPECT_DOUBLE_EQ(state.y2, y2);
}

TEST(Biquad, LowPassOfInitMatchesButterworthInit)
{
    // A second-order low-pass is Butterworth when its quality factor is 1 / sqrt(2), so both ways
    // of building it must agree.
    const BiquadPtr general = biquad(filter_biquad_init(0, 5.0, 50.0, 1.0 / std::sqrt(2.0)));
    const BiquadPtr lpf = biquad(filter_biquad_init_lpf(5.0, 50.0));
    ASSERT_TRUE(general && lpf);
    EXPECT_NEAR(general->b0, lpf->b0, 1e-15);
    EXPECT_NEAR(general->a1, lpf->a1, 1e-15);
    EXPECT_NEAR(general->a2, lpf->a2, 1e-15);
}

TEST(Biquad, UnknownTypeGivesNull)
{
    // Types 0 to 3 are the ones with a response tested below; 4 is the first value past them and
    // ~0u the largest an unsigned can hold.
    EXPECT_EQ(filter_biquad_init(4, 5.0, 50.0, 0.7), nullptr);
    EXPECT_EQ(filter_biquad_init(~0u, 5.0, 50.0, 0.7), nullptr);
}

// Gain of each type at DC, at the cut-off or centre frequency and near Nyquist.
struct ResponseCase
{
    unsigned type;
    double dc;
    double centre;
    double high;
};

class BiquadResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(BiquadResponse, GainsMatchTheType)
{
    const double fs = 1000.0;
    const double f0 = 100.0;
    const ResponseCase c = GetParam();
    // Each frequency gets a new state, so the history left by one measurement cannot disturb the
    // next. With fs = 1000, both 100 Hz and 490 Hz fit whole cycles into the 1000 measured
    // samples, as gainAt requires.
    const auto gain = [&](double f) {
        const BiquadPtr state = biquad(filter_biquad_init(c.type, f0, fs, 0.7071067811865476));
        return gainAt(state.get(), f, fs);
    };
    EXPECT_NEAR(gain(0.0), c.dc, 1e-6);
    EXPECT_NEAR(gain(f0), c.centre, 1e-3);
    // The tolerance is wider here because 490 Hz is only near the Nyquist frequency of 500 Hz,
    // where the gain has not quite reached its limit.
    EXPECT_NEAR(gain(490.0), c.high, 0.02);
}

// Judged by their gains, type 0 is a low-pass, 1 a high-pass, 2 a band-pass and 3 a notch. The
// first two pass 1 / sqrt(2) at the cut-off, which is the -3 dB point.
INSTANTIATE_TEST_SUITE_P(Types, BiquadResponse,
                         ::testing::Values(ResponseCase{0, 1.0, 0.70710678, 0.0},
                                           ResponseCase{1, 0.0, 0.70710678, 1.0},
                                           ResponseCase{2, 0.0, 1.0, 0.0},
                                           ResponseCase{3, 1.0, 0.0, 1.0}));

TEST(Goertzel, DetectsComponentAtItsBinScaledToAmplitude)
{
    const int n = 200;
    const double fs = 1000.0;
    const double f = 50.0; // bin 10
    goertzel_s state;
    goertzel_init(&state, n, f, fs);
    EXPECT_EQ(state.n, 200.0);
    EXPECT_EQ(state.half_n, 100.0);
    EXPECT_NEAR(state.coeff, 2.0 * std::cos(2.0 * kPi * 10 / n), 1e-15);
    // The whole block of n samples must be fed before the real and imaginary parts are read.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(goertzel_execute(&state, 3.0 * std::cos(2.0 * kPi * f * i / fs + 0.4)), &state);
    // The magnitude does not depend on the 0.4 rad phase. An amplitude of 3 yields a raw bin sum
    // of 3 * n / 2 = 300, which dividing by half_n = 100 brings back to 3.
    EXPECT_NEAR(std::hypot(goertzel_real(&state), goertzel_imag(&state)), 3.0, 1e-9);
}

TEST(Goertzel, IgnoresOtherBinsAndRoundsFrequencyToBin)
{
    goertzel_s state;
    goertzel_init(&state, 100, 52.0, 1000.0); // 5.2 rounds to bin 5 (50 Hz)
    EXPECT_NEAR(state.cosine, std::cos(2.0 * kPi * 5 / 100), 1e-15);
    EXPECT_NEAR(state.sine, std::sin(2.0 * kPi * 5 / 100), 1e-15);
    // 120 Hz makes exactly 12 cycles in 100 samples, so it sits on bin 12 and contributes nothing
    // to bin 5. A frequency between bins would leak and not give zero.
    for (int i = 0; i < 100; ++i)
        goertzel_execute(&state, std::sin(2.0 * kPi * 120.0 * i / 1000.0));
    EXPECT_NEAR(std::hypot(goertzel_real(&state), goertzel_imag(&state)), 0.0, 1e-9);
}

TEST(Goertzel, NullStateIsHarmless)
{
    goertzel_init(nullptr, 10, 1.0, 10.0);
    EXPECT_EQ(goertzel_execute(nullptr, 1.0), nullptr);
    EXPECT_EQ(goertzel_real(nullptr), 0.0);
    EXPECT_EQ(goertzel_imag(nullptr), 0.0);
}

TEST(DcFilter, AlphaIsLimitedToUnitRange)
{
    // The constructor and setAlpha apply the same limits, so a stored alpha outside 0 to 1 is not
    // possible by either way.
    EXPECT_EQ(DcFilter(1.5).alpha(), 1.0);
    EXPECT_EQ(DcFilter(-0.5).alpha(), 0.0);
    EXPECT_EQ(DcFilter().alpha(), 0.9);
    DcFilter filter;
    filter.setAlpha(2.0);
    EXPECT_EQ(filter.alpha(), 1.0);
    filter.setAlpha(0.25);
    EXPECT_EQ(filter.alpha(), 0.25);
}

TEST(DcFilter, ConstantInputDecaysToZero)
{
    DcFilter filter(0.9);
    // The expected values follow y = x - previous x + alpha * y. The first step sees a jump from 0
    // to 1; after that the input difference is 0 and each output is 0.9 times the last.
    EXPECT_DOUBLE_EQ(filter.update(1.0), 1.0);
    EXPECT_DOUBLE_EQ(filter.update(1.0), 0.9);
    EXPECT_DOUBLE_EQ(filter.update(1.0), 0.81);
    double y = 0.0;
    for (int i = 0; i < 300; ++i)
        y = filter.update(1.0);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_EQ(filter.output(), y);

    filter.reset();
    EXPECT_EQ(filter.output(), 0.0);
    EXPECT_EQ(filter.alpha(), 0.9);
    EXPECT_DOUBLE_EQ(filter.update(1.0), 1.0); // state cleared too
}

TEST(EmaFilter, DefaultCoefficientAndUpdate)
{
    EmaFilter filter;
    EXPECT_EQ(filter.fs(), 10000.0);
    EXPECT_EQ(filter.fc(), 5000.0);
    // The default cut-off is half the sample rate, so the cosine is -1 and alpha = sqrt(1 + 4 + 3)
    // - 1 - 1 = sqrt(8) - 2, about 0.828.
    const double alpha = std::sqrt(8.0) - 2.0;
    EXPECT_NEAR(filter.update(1.0), alpha, 1e-12);
    EXPECT_NEAR(filter.update(1.0), alpha + (1.0 - alpha) * alpha, 1e-12);
    EXPECT_NEAR(filter.output(), alpha + (1.0 - alpha) * alpha, 1e-12);
    filter.reset();
    EXPECT_EQ(filter.output(), 0.0);
}

TEST(EmaFilter, AlphaFollowsCutOff)
{
    EmaFilter filter(1000.0, 100.0);
    // The angle is 2 * pi * fc / fs, written with fs / 2 = 500. Here c is about 0.809 and alpha
    // about 0.456; the first output equals alpha because the previous output is 0.
    const double c = std::cos(kPi * 100.0 / 500.0);
    EXPECT_NEAR(filter.update(1.0), std::sqrt(c * c - 4.0 * c + 3.0) + c - 1.0, 1e-12);
}

TEST(EmaFilter, SettersClearOutputOnlyOnChange)
{
    EmaFilter filter;
    filter.update(1.0);
    const double before = filter.output();
    // Setting the values already in force must leave the running output alone.
    filter.setFc(5000.0);
    filter.setFs(10000.0);
    EXPECT_EQ(filter.output(), before);

    filter.setFc(1000.0);
    EXPECT_EQ(filter.fc(), 1000.0);
    EXPECT_EQ(filter.output(), 0.0);
    const double c = std::cos(kPi * 1000.0 / 5000.0);
    EXPECT_NEAR(filter.update(1.0), std::sqrt(c * c - 4.0 * c + 3.0) + c - 1.0, 1e-12);

    // The update above left a non-zero output, so the zero below shows that a new sample rate
    // clears it as well.
    filter.setFs(20000.0);
    EXPECT_EQ(filter.fs(), 20000.0);
    EXPECT_EQ(filter.output(), 0.0);
}

TEST(ImpulseFilter, PullsMeanTowardTheMajority)
{
    ImpulseFilter filter(3);
    filter.update(1.0);
    filter.update(1.0);
    filter.update(1.0);
    // Window (1, 1, 10): mean 4, one above, two below, excess 6.
    EXPECT_DOUBLE_EQ(filter.update(10.0), 4.0 - 6.0 / 9.0);
    EXPECT_DOUBLE_EQ(filter.output(), 4.0 - 6.0 / 9.0);
}

TEST(ImpulseFilter, NonPositiveLengthMeansOne)
{
    ImpulseFilter filter(0);
    EXPECT_EQ(filter.windowLength(), 1);
    // A window of one sample is its own mean with nothing above or below, so the input passes
    // through unchanged.
    for (double x : {3.0, -7.5, 12.25})
        EXPECT_EQ(filter.update(x), x);
    filter.setWindowLength(-4);
    EXPECT_EQ(filter.windowLength(), 1);
}

TEST(ImpulseFilter, ConstantInputComesBackExactly)
{
    ImpulseFilter filter;
    EXPECT_EQ(filter.windowLength(), 48);
    filter.setWindowLength(10);
    EXPECT_EQ(filter.windowLength(), 10);
    // These values add up without rounding, so sum / count returns them exactly. 25 updates cover
    // both the filling window and one that replaces old samples.
    for (double c : {2.5, -3.0, 1024.125}) {
        filter.reset();
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(filter.update(c), c) << c << " at " << i;
    }
    // Values without an exact binary form come back within the rounding of the mean.
    filter.reset();
    for (int i = 0; i < 25; ++i)
        ASSERT_NEAR(filter.update(0.1), 0.1, 1e-15);
}

TEST(ImpulseFilter, NewLengthEmptiesWindowSameLengthKeepsIt)
{
    ImpulseFilter filter(4);
    filter.update(100.0);
    filter.setWindowLength(4);
    // Window (100, 0): mean 50, one above (excess 50), one below.
    EXPECT_DOUBLE_EQ(filter.update(0.0), 50.0);

    filter.setWindowLength(5);
    // If 100 had survived the change of length, the result would not be 2.
    EXPECT_EQ(filter.update(2.0), 2.0);

    filter.reset();
    EXPECT_EQ(filter.output(), 0.0);
    EXPECT_EQ(filter.windowLength(), 5);
    EXPECT_EQ(filter.update(7.0), 7.0);
}

TEST(Filters, CopiesAreIndependent)
{
    ImpulseFilter impulse(2);
    impulse.update(4.0);
    ImpulseFilter copy = impulse;
    copy.update(8.0);
    EXPECT_EQ(impulse.update(6.0), 5.0); // (4, 6), not (8, 6)
    // The moved object must carry the window (4, 8); the next 8 drops the 4 and leaves (8, 8). The
    // source is not used again.
    ImpulseFilter moved = std::move(copy);
    EXPECT_EQ(moved.update(8.0), 8.0);

    EmaFilter ema;
    ema.update(1.0);
    EmaFilter emaCopy = ema;
    EXPECT_EQ(emaCopy.output(), ema.output());
    DcFilter dc(0.5);
    dc.update(1.0);
    DcFilter dcCopy = dc;
    // Both outputs are 0.5. With shared state, whichever update ran second would have returned
    // 0.25.
    EXPECT_EQ(dcCopy.update(1.0), dc.update(1.0));
}

} // namespace
