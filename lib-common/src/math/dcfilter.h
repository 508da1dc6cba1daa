#pragma once

#include "commonglobal.h"

namespace Veltrane {
namespace Common {

// DC-removal filter: y = w_new - w with w_new = x + alpha * w.
class VELTRANE_COMMON_EXPORT DcFilter
{
public:
    explicit DcFilter(double alpha = 0.9); // alpha limited to 0 .. 1

    double alpha() const;
    void setAlpha(double alpha); // limited to 0 .. 1

    double update(double x);
    double output() const;
    void reset(); // clears the state and output, keeps alpha

private:
    double m_alpha;
    double m_w = 0.0;
    double m_output = 0.0;
};

} // namespace Common
} // namespace Veltrane
