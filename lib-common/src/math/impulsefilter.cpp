/*
 * Keeps the latest samples with their running sum, and on each update shifts their mean toward the
 * side, above or below it, that holds more samples.
 */
#include "math/impulsefilter.h"

namespace Veltrane {
namespace Common {

ImpulseFilter::ImpulseFilter(int windowLength) : m_windowLength(windowLength > 0 ? windowLength : 1)
{
}

ImpulseFilter::~ImpulseFilter() = default;
ImpulseFilter::ImpulseFilter(const ImpulseFilter &other) = default;
ImpulseFilter::ImpulseFilter(ImpulseFilter &&other) noexcept = default;
ImpulseFilter &ImpulseFilter::operator=(const ImpulseFilter &other) = default;
ImpulseFilter &ImpulseFilter::operator=(ImpulseFilter &&other) noexcept = default;

int ImpulseFilter::windowLength() const { return m_windowLength; }

void ImpulseFilter::setWindowLength(int windowLength)
{
    const int length = windowLength > 0 ? windowLength : 1;
    if (length == m_windowLength)
        return;
    m_windowLength = length;
    // Emptied rather than trimmed, so update never has to drop more than one sample. The last
    // output stays readable until the next update.
    m_window.clear();
    m_sum = 0.0;
}

double ImpulseFilter::update(double x)
{
    m_sum += x;
    m_window.append(x);
    if (m_window.size() > m_windowLength) {
        m_sum -= m_window.first();
        m_window.removeFirst();
    }

    const int count = m_window.size();
    const double mean = m_sum / count;
    int above = 0;
    int below = 0;
    double excess = 0.0;
    for (double value : qAsConst(m_window)) {
        if (value > mean) {
            ++above;
            excess += value - mean;
        } else if (value < mean) {
            ++below;
        }
    }
    // excess sums only the deviations above the mean; those below add up to the same size. For the
    // window 0, 0, 0, 4 the mean is 1, above 1, below 3 and excess 3, so the output is 1 + (1 - 3)
    // * 3 / 16 = 0.625.
    m_output = mean + (above - below) * excess / (count * count);
    return m_output;
}

double ImpulseFilter::output() const { return m_output; }

void ImpulseFilter::reset()
{
    m_window.clear();
    m_sum = 0.0;
    m_output = 0.0;
}

} // namespace Common
} // namespace Veltrane
