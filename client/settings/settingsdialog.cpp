#include "settings/settingsdialog.h"

#include "dialogs/windowgeometry.h"
#include "state/appdata.h"

#include <QHBoxLayout>

namespace Veltrane {

namespace {
const QString GeometryKey = QStringLiteral("dialog/settings/geometry");
}

SettingsDialog::SettingsDialog(QSharedPointer<AppData> appData, SettingsView::PanelIndex index,
                               QWidget *parent)
    : QDialog(parent)
    , m_appData(std::move(appData))
{
    setWindowTitle(QStringLiteral("Settings"));
    resize(800, 600);
    m_view = new SettingsView(m_appData, SettingsView::PI_ErrorMeter, nullptr);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_view);
    m_view->setCurrentIndex(index);
    restoreWindowGeometry(this, GeometryKey);
}

SettingsDialog::~SettingsDialog()
{
    saveWindowGeometry(this, GeometryKey);
}

void SettingsDialog::setCurrentIndex(SettingsView::PanelIndex index)
{
    m_view->setCurrentIndex(index);
}

} // namespace Veltrane
