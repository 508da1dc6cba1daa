#pragma once

#include "settings/settingspanelbase.h"

class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace Veltrane {

// The controller's slave sources, the position feeds the pedestal can
// follow: added, edited and deleted at once through the Slave service.
class SlaveMissionPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit SlaveMissionPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~SlaveMissionPanel() override;

    QTableView *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *deleteButton() const { return m_delete; }

private slots:
    void onAdd();
    void onUpdate();
    void onDelete();

private:
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_delete;
    QTableView *m_table;
    QSortFilterProxyModel *m_proxy;
};

} // namespace Veltrane
