/*
 * Wraps a StatusView in a window, restoring the window's geometry on creation and saving it on
 * destruction under one key.
 */
#include "ui/statusdialog.h"

#include "dialogs/windowgeometry.h"
#include "ui/statusview.h"

#include <QHBoxLayout>

namespace Veltrane {

namespace {
const QString GeometryKey = QStringLiteral("window/status/geometry");
}

StatusDialog::StatusDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setWindowTitle(QStringLiteral("Status"));
    auto *layout = new QHBoxLayout(this);
    auto *view = new StatusView(m_appData, nullptr);
    layout->addWidget(view);
    restoreWindowGeometry(this, GeometryKey);
}

StatusDialog::~StatusDialog()
{
    // Saved in the destructor body, while the window still exists as a widget.
    saveWindowGeometry(this, GeometryKey);
}

} // namespace Veltrane
