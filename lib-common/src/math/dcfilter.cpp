/*
 * Removes the constant part of a signal by returning the change of a leaky sum; for alpha below 1
 * a steady input fades to zero.
 */
#include "math/dcfilter.h"

#include "math/angles.h"

namespace Veltrane {
namespace Common {

DcFilter::DcFilter(double alpha) : m_alpha(::clamp(0.0, 1.0, alpha)) {}

double DcFilter::alpha() const { return m_alpha; }

void DcFilter::setAlpha(double alpha) { m_alpha = ::clamp(0.0, 1.0, alpha); }

double DcFilter::update(double x)
{
    // With alpha 0.9, inputs 1, 1 give w 1, 1.9 and outputs 1, 0.9.
    const double w = x + m_alpha * m_w;
    m_output = w - m_w;
    m_w = w;
    return m_output;
}

double DcFilter::output() const { return m_output; }

void DcFilter::reset()
{
    m_w = 0.0;
    m_output = 0.0;
}

} // namespace Common
} // namespace Veltrane
