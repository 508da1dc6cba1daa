#pragma once

#include "settings/settingsview.h"

#include <QDialog>

namespace Veltrane {

// The one window for the client's preferences and the controller's mission
// and hardware settings. Callers make it application-modal; its geometry is
// kept under "dialog/settings/geometry".
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(QSharedPointer<AppData> appData, SettingsView::PanelIndex index,
                   QWidget *parent = nullptr);
    ~SettingsDialog() override;

    SettingsView *view() const { return m_view; }

public slots:
    void setCurrentIndex(Veltrane::SettingsView::PanelIndex index);

protected:
    // The dialog has no default button: Enter acts only on the button that
    // has the focus (a page's auto-default Apply).
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSharedPointer<AppData> m_appData;
    SettingsView *m_view = nullptr;
};

} // namespace Veltrane
