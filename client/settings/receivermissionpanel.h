#pragma once

#include "settings/settingspanelbase.h"

#include <QMap>
#include <QVariant>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTabWidget;

namespace Veltrane {

// The tracking receivers the controller knows (added, edited and deleted at
// once through the Receiver service) and the map of the controller's
// tracking channels onto receiver channels, edited in place.
class ReceiverMissionPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit ReceiverMissionPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ReceiverMissionPanel() override;

    // The receiver channel choices, keyed by the Receiver schema's Channel
    // values.
    static const QMap<QVariant, QString> &channelChoices();

    QTabWidget *tabs() const { return m_tabs; }
    QTableView *receiverTable() const { return m_receivers; }
    QTableView *channelTable() const { return m_channels; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void onAdd();
    void onUpdate();
    void onRemove();

private:
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_delete;
    QTabWidget *m_tabs;
    QTableView *m_receivers;
    QSortFilterProxyModel *m_receiverProxy;
    QTableView *m_channels;
    QSortFilterProxyModel *m_channelProxy;
};

} // namespace Veltrane
