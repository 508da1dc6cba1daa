#pragma once

#include "commonglobal.h"

#include <QVector>

namespace Veltrane {
namespace Common {

// Sliding-window filter that pulls the window mean toward the side holding most samples,
// damping single impulses.
class VELTRANE_COMMON_EXPORT ImpulseFilter
{
public:
    explicit ImpulseFilter(int windowLength = 48); // lengths <= 0 mean 1
    ~ImpulseFilter();
    ImpulseFilter(const ImpulseFilter &other);
    ImpulseFilter(ImpulseFilter &&other) noexcept;
    ImpulseFilter &operator=(const ImpulseFilter &other);
    ImpulseFilter &operator=(ImpulseFilter &&other) noexcept;

    int windowLength() const;
    // A new length empties the window.
    void setWindowLength(int windowLength);

    double update(double x);
    double output() const;
    void reset(); // empties the window, keeps the length

private:
    QVector<double> m_window; // oldest first
    int m_windowLength;
    double m_sum = 0.0;
    double m_output = 0.0;
};

} // namespace Common
} // namespace Veltrane
