#pragma once

#include "commonglobal.h"

namespace Veltrane {
namespace Common {

// Exponential moving average with its coefficient derived from a cut-off frequency.
class VELTRANE_COMMON_EXPORT EmaFilter
{
public:
    explicit EmaFilter(double fs = 10000.0, double fc = 5000.0);

    double fs() const;
    double fc() const;
    // Both recompute alpha and clear the output unless the value is unchanged.
    void setFs(double fs);
    void setFc(double fc);

    double update(double x);
    double output() const;
    void reset();

protected:
    void calculateAlpha();

private:
    double m_fs;
    double m_fc;
    double m_alpha = 0.0;
    double m_oneMinusAlpha = 1.0;
    double m_output = 0.0;
};

} // namespace Common
} // namespace Veltrane
