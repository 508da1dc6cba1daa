/*
 * Drives the C PID controller step by step and compares its output and separate terms with
 * hand-worked values. pid_init must run first, as it sets the gains and clears the history that
 * each pid_execute reads and updates. The integral term and the summed output have limits of their
 * own, and most tests zero the other gains to isolate one term.
 */
#include "math/pid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

pid_s initialized(double kp, double ki, double kd, double integralLimit, double outputLimit)
{
    pid_s state;
    pid_init(&state, kp, ki, kd, integralLimit, outputLimit);
    return state;
}

TEST(Pid, InitStoresGainsAndClearsHistory)
{
    pid_s state;
    // Filling the struct with 99 first shows that pid_init itself writes the checked fields; the
    // cast views pid_s as a run of doubles.
    std::fill_n(reinterpret_cast<double *>(&state), sizeof(state) / sizeof(double), 99.0);
    pid_init(&state, 1.0, 2.0, 3.0, 4.0, 5.0);
    EXPECT_EQ(state.kp, 1.0);
    EXPECT_EQ(state.ki, 2.0);
    EXPECT_EQ(state.kd, 3.0);
    EXPECT_EQ(state.integral_limit, 4.0);
    EXPECT_EQ(state.output_limit, 5.0);
    EXPECT_EQ(state.previous_error, 0.0);
    EXPECT_EQ(pid_p(&state), 0.0);
    EXPECT_EQ(pid_i(&state), 0.0);
    EXPECT_EQ(pid_d(&state), 0.0);
    EXPECT_EQ(pid_output(&state), 0.0);
}

TEST(Pid, ProportionalOutputIsLimited)
{
    pid_s state = initialized(2.0, 0.0, 0.0, 0.0, 10.0);
    EXPECT_EQ(pid_execute(&state, 3.0, 1.0), 6.0);
    EXPECT_EQ(pid_execute(&state, 7.0, 1.0), 10.0);
    EXPECT_EQ(pid_p(&state), 14.0); // the term itself is not limited
    EXPECT_EQ(pid_execute(&state, -7.0, 1.0), -10.0);
}

TEST(Pid, IntegralAccumulatesWithinItsLimit)
{
    pid_s state = initialized(0.0, 1.0, 0.0, 5.0, 100.0);
    std::vector<double> terms;
    for (int step = 0; step < 4; ++step) {
        pid_execute(&state, 2.0, 1.0);
        terms.push_back(pid_i(&state));
    }
    // Each step adds 2, and the third sum of 6 is held at 5.
    EXPECT_EQ(terms, (std::vector<double>{2.0, 4.0, 5.0, 5.0}));
    pid_execute(&state, -4.0, 1.0);
    // The limited value is what is stored, so the term falls at once from 5 to 1; an unlimited sum
    // of 8 would have given 4.
    EXPECT_EQ(pid_i(&state), 1.0);
    for (int step = 0; step < 3; ++step)
        pid_execute(&state, -4.0, 1.0);
    EXPECT_EQ(pid_i(&state), -5.0);
}

TEST(Pid, DerivativeUsesPreviousErrorAndTimeStep)
{
    pid_s state = initialized(0.0, 0.0, 1.0, 0.0, 100.0);
    // The term is kd * (error - previous error) / dt: 3 / 0.5 = 6, then 1 / 0.5 = 2, then 0 for an
    // unchanged error.
    EXPECT_EQ(pid_execute(&state, 3.0, 0.5), 6.0); // previous error starts at 0
    EXPECT_EQ(pid_d(&state), 6.0);
    EXPECT_EQ(pid_execute(&state, 4.0, 0.5), 2.0);
    EXPECT_EQ(pid_execute(&state, 4.0, 0.5), 0.0);
}

TEST(Pid, OutputSumsTheTerms)
{
    pid_s state = initialized(1.0, 0.5, 0.25, 10.0, 100.0);
    // p 2, i 0.5 * 2 * 0.1 = 0.1, d 2 * 0.25 / 0.1 = 5
    EXPECT_NEAR(pid_execute(&state, 2.0, 0.1), 7.1, 1e-12);
    EXPECT_NEAR(pid_output(&state), 7.1, 1e-12);
}

TEST(Pid, NullStateGivesZero)
{
    EXPECT_EQ(pid_execute(nullptr, 1.0, 1.0), 0.0);
    EXPECT_EQ(pid_p(nullptr), 0.0);
    EXPECT_EQ(pid_i(nullptr), 0.0);
    EXPECT_EQ(pid_d(nullptr), 0.0);
    EXPECT_EQ(pid_output(nullptr), 0.0);
}

} // namespace
