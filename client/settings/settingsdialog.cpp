#include "settings/settingsdialog.h"

#include "dialogs/windowgeometry.h"
#include "state/appdata.h"
#include "widgets/dialogbuttons.h"

#include <QHBoxLayout>
#include <QKeyEvent>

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
    // Each page has its own Apply: Enter presses none of them.
    DialogButtons::enterPresses(this, nullptr);
}

SettingsDialog::~SettingsDialog()
{
    saveWindowGeometry(this, GeometryKey);
}

void SettingsDialog::setCurrentIndex(SettingsView::PanelIndex index)
{
    m_view->setCurrentIndex(index);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // What reaches the dialog was left by a field: QDialog would press the
    // button it picked as default when it showed, on whatever page that is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Veltrane
