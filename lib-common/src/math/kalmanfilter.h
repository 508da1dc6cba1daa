#pragma once

#include "commonglobal.h"

#include <memory>

// Eigen's dense matrix template, declared here so that this header does not need Eigen.
// Callers that build matrices include <Eigen/Dense> themselves.
namespace Eigen {
template <typename Scalar, int Rows, int Cols, int Options, int MaxRows, int MaxCols>
class Matrix;
} // namespace Eigen

namespace Veltrane {
namespace Common {

// Discrete linear Kalman filter of any state and measurement size.
class VELTRANE_COMMON_EXPORT KalmanFilter
{
public:
    using Matrix = Eigen::Matrix<double, -1, -1, 0, -1, -1>; // Eigen::MatrixXd
    using Vector = Eigen::Matrix<double, -1, 1, 0, -1, 1>;   // Eigen::VectorXd

    KalmanFilter();
    // A: state transition (n x n), C: measurement (m x n), Q: process noise (n x n),
    // R: measurement noise (m x m), P: initial estimate covariance (n x n).
    KalmanFilter(double dt, const Matrix &A, const Matrix &C, const Matrix &Q, const Matrix &R,
                 const Matrix &P);
    KalmanFilter(const KalmanFilter &other);
    KalmanFilter &operator=(const KalmanFilter &other);
    ~KalmanFilter();

    // Zero state at time 0.
    void init();
    void init(double t0, const Vector &x0);

    // One predict-and-correct step with a measurement of m values. Throws
    // std::runtime_error before init.
    void update(const Vector &y);
    // As above with a new time step, kept for later updates.
    void update(const Vector &y, double dt);
    // As above with a new time step and state transition, both kept for later updates.
    void update(const Vector &y, double dt, Matrix A);

    Vector state() const;
    double time() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Common
} // namespace Veltrane
