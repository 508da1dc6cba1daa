/*
 * Feeds known measurements to KalmanFilter and compares its state and time with hand-worked
 * results. Two builders supply the models: a scalar one whose gains are simple fractions, and a
 * position and velocity one for tracking. A filter must be initialized before its first update,
 * and each update moves the time on by the step in force. A step or transition matrix passed to
 * update replaces the stored one for later calls too.
 */
#include "math/kalmanfilter.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using Veltrane::Common::KalmanFilter;

namespace {

Eigen::MatrixXd scalar(double value) { return Eigen::MatrixXd::Constant(1, 1, value); }

Eigen::VectorXd measurement(double value) { return Eigen::VectorXd::Constant(1, value); }

// One state observed directly: A = 1, C = 1, Q = 0, R = 1, P0 = 1.
KalmanFilter constantFilter(double dt = 1.0)
{
    return KalmanFilter(dt, scalar(1), scalar(1), scalar(0), scalar(1), scalar(1));
}

// Position and velocity, position measured.
KalmanFilter trackingFilter(double dt)
{
    Eigen::MatrixXd a(2, 2);
    // The prediction adds dt * velocity to the position and leaves the velocity as it is.
    a << 1, dt, 0, 1;
    Eigen::MatrixXd c(1, 2);
    c << 1, 0;
    const Eigen::MatrixXd q = Eigen::MatrixXd::Identity(2, 2) * 1e-4;
    const Eigen::MatrixXd r = scalar(0.25);
    const Eigen::MatrixXd p = Eigen::MatrixXd::Identity(2, 2) * 10.0;
    return KalmanFilter(dt, a, c, q, r, p);
}

// The helper returns void because FAIL() leaves through a plain return. It accepts only a
// runtime_error with this exact text.
void expectThrowsNotInitialized(const std::function<void()> &call)
{
    try {
        call();
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Filter is not initialized!");
    }
}

TEST(KalmanFilter, ScalarEstimatesAverageTheMeasurements)
{
    KalmanFilter filter = constantFilter();
    filter.init(0.0, measurement(0.0));
    // The gains run 1/2, 1/3, 1/4 as the variance shrinks, so the third estimate is 2/3 + (4 -
    // 2/3) / 4 = 1.5.
    filter.update(measurement(1.0));
    EXPECT_NEAR(filter.state()(0), 0.5, 1e-12);
    filter.update(measurement(1.0));
    EXPECT_NEAR(filter.state()(0), 2.0 / 3.0, 1e-12);
    // With Q = 0 the estimate is the mean of every measurement and the prior 0.
    filter.update(measurement(4.0));
    EXPECT_NEAR(filter.state()(0), 6.0 / 4.0, 1e-12);
}

TEST(KalmanFilter, TimeAdvancesByTheTimeStep)
{
    KalmanFilter filter = constantFilter(0.5);
    filter.init(10.0, measurement(0.0));
    EXPECT_EQ(filter.time(), 10.0);
    for (int i = 0; i < 3; ++i)
        filter.update(measurement(1.0));
    EXPECT_DOUBLE_EQ(filter.time(), 11.5);
}

TEST(KalmanFilter, NewTimeStepIsKept)
{
    KalmanFilter filter = constantFilter(0.5);
    filter.init();
    EXPECT_EQ(filter.time(), 0.0);
    filter.update(measurement(1.0), 2.0);
    EXPECT_DOUBLE_EQ(filter.time(), 2.0);
    // No step is given, so the 2.0 from the previous call applies; falling back to the
    // constructor's 0.5 would give 2.5.
    filter.update(measurement(1.0));
    EXPECT_DOUBLE_EQ(filter.time(), 4.0);
}

TEST(KalmanFilter, NewTransitionIsKept)
{
    KalmanFilter filter = constantFilter();
    filter.init(0.0, measurement(1.0));
    // A = 2 doubles the prediction: prior 2 with P = 4, measurement 2 keeps 2.
    filter.update(measurement(2.0), 1.0, scalar(2.0));
    EXPECT_NEAR(filter.state()(0), 2.0, 1e-12);
    // Still doubling: predicted 4 with P = 4 * 0.8 = 3.2, measured 4.
    filter.update(measurement(4.0));
    EXPECT_NEAR(filter.state()(0), 4.0, 1e-12);
}

TEST(KalmanFilter, InitGivesZeroStateOfStateSize)
{
    KalmanFilter filter = trackingFilter(0.1);
    filter.init();
    const Eigen::VectorXd x = filter.state();
    ASSERT_EQ(x.size(), 2);
    EXPECT_EQ(x(0), 0.0);
    EXPECT_EQ(x(1), 0.0);
}

TEST(KalmanFilter, TracksConstantVelocity)
{
    const double dt = 0.1;
    KalmanFilter filter = trackingFilter(dt);
    filter.init();
    // The measured position starts from 3 and grows by 2 per time unit, reaching 43 at the last
    // step. Velocity is never measured; the filter infers it from the change in position.
    for (int i = 1; i <= 200; ++i)
        filter.update(measurement(3.0 + 2.0 * i * dt));
    EXPECT_NEAR(filter.state()(0), 3.0 + 2.0 * 200 * dt, 0.05);
    EXPECT_NEAR(filter.state()(1), 2.0, 0.05);
}

TEST(KalmanFilter, UpdateBeforeInitThrows)
{
    KalmanFilter empty;
    expectThrowsNotInitialized([&] { empty.update(measurement(1.0)); });
    KalmanFilter filter = constantFilter();
    expectThrowsNotInitialized([&] { filter.update(measurement(1.0)); });
    expectThrowsNotInitialized([&] { filter.update(measurement(1.0), 0.5); });
    expectThrowsNotInitialized([&] { filter.update(measurement(1.0), 0.5, scalar(1.0)); });
    // The rejected calls must not have advanced the clock.
    EXPECT_EQ(filter.time(), 0.0);
}

TEST(KalmanFilter, CopiesAreIndependent)
{
    KalmanFilter filter = constantFilter();
    filter.init(0.0, measurement(0.0));
    filter.update(measurement(1.0));

    KalmanFilter copy(filter);
    copy.update(measurement(1.0));
    EXPECT_NEAR(copy.state()(0), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(filter.state()(0), 0.5, 1e-12);

    KalmanFilter assigned;
    assigned = filter;
    // The assigned filter needs no init of its own, since it takes over the initialized state,
    // variance and time. Its update goes from time 1 to 2 while the source stays at 1.
    assigned.update(measurement(1.0));
    EXPECT_NEAR(assigned.state()(0), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(assigned.time(), 2.0);
    EXPECT_EQ(filter.time(), 1.0);
}

} // namespace
