/*
 * Puts a CachedGroupBox into a panel through a new layout, which makes the panel its owner; the
 * panel must not have a layout yet.
 */
#include "ui/panelgroupbox.h"

#include "widgets/cachedgroupbox.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace Veltrane {

QGroupBox *fillWithGroupBox(QWidget *panel, const QString &title)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *group = new CachedGroupBox(title);
    layout->addWidget(group);
    return group;
}

} // namespace Veltrane
