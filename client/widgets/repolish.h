#pragma once

#include <QStyle>
#include <QWidget>

namespace Veltrane {

// Has the widget's style apply the style sheet again, after a change of a
// dynamic property or of the checked state that its rules select on.
inline void repolish(QWidget *widget)
{
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

} // namespace Veltrane
