/*
 * Tracks a state vector and its covariance: each measurement first advances both through the
 * transition matrix, then pulls the prediction toward the measured values by the gain. The
 * constructor stores the model, and init sets the starting state and covariance, so it has to run
 * before the first update. The longer update overloads replace stored parameters and then run the
 * plain one.
 */
#include "math/kalmanfilter.h"

#include <Eigen/Dense>

#include <stdexcept>
#include <type_traits>
#include <utility>

// The header spells out Eigen's template arguments by hand. A build setting that changes Eigen's
// default storage order would make the types differ, and compilation stops here.
static_assert(std::is_same<Veltrane::Common::KalmanFilter::Matrix, Eigen::MatrixXd>::value,
              "KalmanFilter::Matrix must be Eigen::MatrixXd");
static_assert(std::is_same<Veltrane::Common::KalmanFilter::Vector, Eigen::VectorXd>::value,
              "KalmanFilter::Vector must be Eigen::VectorXd");

namespace Veltrane {
namespace Common {

struct KalmanFilter::Private
{
    Eigen::MatrixXd A;  // state transition
    Eigen::MatrixXd C;  // measurement
    Eigen::MatrixXd Q;  // process noise covariance
    Eigen::MatrixXd R;  // measurement noise covariance
    Eigen::MatrixXd P;  // estimate covariance
    Eigen::MatrixXd K;  // gain
    Eigen::MatrixXd P0; // initial estimate covariance
    int m = 0;          // measurements
    int n = 0;          // states
    double t0 = 0.0;
    double t = 0.0;
    double dt = 0.0;
    bool initialized = false;
    Eigen::MatrixXd I;
    Eigen::VectorXd x_hat;
    Eigen::VectorXd x_hat_new;
};

KalmanFilter::KalmanFilter() : d(new Private) {}

KalmanFilter::KalmanFilter(double dt, const Matrix &A, const Matrix &C, const Matrix &Q,
                           const Matrix &R, const Matrix &P)
    : d(new Private)
{
    d->A = A;
    d->C = C;
    d->Q = Q;
    d->R = R;
    d->P0 = P;
    d->m = static_cast<int>(C.rows());
    d->n = static_cast<int>(A.rows());
    d->dt = dt;
    d->I = Eigen::MatrixXd::Identity(d->n, d->n);
    d->x_hat.resize(d->n);
    d->x_hat_new.resize(d->n);
}

// A unique_ptr cannot be copied, so copying duplicates the whole Private, current estimate
// included, and two filters never share state.
KalmanFilter::KalmanFilter(const KalmanFilter &other) : d(new Private(*other.d)) {}

KalmanFilter &KalmanFilter::operator=(const KalmanFilter &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

KalmanFilter::~KalmanFilter() = default;

void KalmanFilter::init()
{
    d->x_hat.setZero();
    d->P = d->P0;
    d->t0 = 0.0;
    d->t = 0.0;
    d->initialized = true;
}

void KalmanFilter::init(double t0, const Vector &x0)
{
    d->x_hat = x0;
    d->P = d->P0;
    d->t0 = t0;
    d->t = t0;
    d->initialized = true;
}

void KalmanFilter::update(const Vector &y)
{
    if (!d->initialized)
        throw std::runtime_error("Filter is not initialized!");

    d->x_hat_new = d->A * d->x_hat;
    d->P = d->A * d->P * d->A.transpose() + d->Q;
    // Needs the predicted P from the line above. In one dimension with A = C = R = 1, Q = 0, P =
    // 1, state 0 and y = 2, K is 0.5, the state becomes 1 and P becomes 0.5.
    d->K = d->P * d->C.transpose() * (d->C * d->P * d->C.transpose() + d->R).inverse();
    d->x_hat_new += d->K * (y - d->C * d->x_hat_new);
    d->P = (d->I - d->K * d->C) * d->P;
    d->x_hat = d->x_hat_new;
    d->t += d->dt;
}

void KalmanFilter::update(const Vector &y, double dt)
{
    // dt only advances the clock; a transition matrix that depends on the step has to be passed as
    // well.
    d->dt = dt;
    update(y);
}

void KalmanFilter::update(const Vector &y, double dt, Matrix A)
{
    d->A = std::move(A);
    d->dt = dt;
    update(y);
}

KalmanFilter::Vector KalmanFilter::state() const { return d->x_hat; }

double KalmanFilter::time() const { return d->t; }

} // namespace Common
} // namespace Veltrane
