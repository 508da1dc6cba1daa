#pragma once

#include <QDoubleSpinBox>

namespace Veltrane {

// A client preference's number: 0 to maximum, Qt's default step and decimals.
inline QDoubleSpinBox *preferenceSpinBox(QWidget *parent, double maximum)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setRange(0, maximum);
    return spin;
}

} // namespace Veltrane
