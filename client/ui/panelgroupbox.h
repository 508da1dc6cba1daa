#pragma once

#include <QString>

class QGroupBox;
class QWidget;

namespace Veltrane {

// Gives panel a group box titled title that fills it, without margin or
// spacing; the panel builds its form inside the group box.
QGroupBox *fillWithGroupBox(QWidget *panel, const QString &title);

} // namespace Veltrane
