#include "ui/centralcontent.h"

#include "ui/mainwindow.h"

#include <QWidget>

namespace Veltrane {

QWidget *createCentralContent(const QSharedPointer<AppData> &appData, MainWindow *window)
{
    Q_UNUSED(appData)
    // An empty area until the control window takes this place.
    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("centralWidget"));
    return content;
}

} // namespace Veltrane
