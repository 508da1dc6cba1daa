/*
 * Smooths a signal with a one-pole average whose two weights add up to 1, so a steady input is
 * approached without gain error. The weights are computed only when a frequency changes, which
 * keeps update cheap.
 */
#include "math/emafilter.h"

#include <cmath>

namespace Veltrane {
namespace Common {

EmaFilter::EmaFilter(double fs, double fc) : m_fs(fs), m_fc(fc) { calculateAlpha(); }

double EmaFilter::fs() const { return m_fs; }

double EmaFilter::fc() const { return m_fc; }

void EmaFilter::setFs(double fs)
{
    if (fs == m_fs)
        return;
    m_fs = fs;
    calculateAlpha();
    m_output = 0.0;
}

void EmaFilter::setFc(double fc)
{
    if (fc == m_fc)
        return;
    m_fc = fc;
    calculateAlpha();
    m_output = 0.0;
}

double EmaFilter::update(double x)
{
    m_output = m_alpha * x + m_oneMinusAlpha * m_output;
    return m_output;
}

double EmaFilter::output() const { return m_output; }

void EmaFilter::reset() { m_output = 0.0; }

void EmaFilter::calculateAlpha()
{
    // The cosine of 2 pi fc / fs. The default 10000 and 5000 give c = -1 and alpha = sqrt(8) - 2,
    // about 0.83.
    const double c = std::cos(3.141592653589793 * m_fc / (m_fs / 2.0));
    m_alpha = std::sqrt(c * c - 4.0 * c + 3.0) + c - 1.0;
    m_oneMinusAlpha = 1.0 - m_alpha;
}

} // namespace Common
} // namespace Veltrane
