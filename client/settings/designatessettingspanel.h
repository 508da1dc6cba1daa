#pragma once

#include "settings/settingspanelbase.h"

class QPushButton;
class QTableView;

namespace Veltrane {

// The controller's designated targets: the shared designate list with Add
// and Edit (through the designate dialog) and Remove, which act at once.
class DesignatesSettingsPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit DesignatesSettingsPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~DesignatesSettingsPanel() override;

    QTableView *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *removeButton() const { return m_remove; }

public slots:
    void updateControls();
    void onAddDesignate();
    void onEditDesignate();
    void onRemoveDesignate();

private:
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QTableView *m_table;
};

} // namespace Veltrane
