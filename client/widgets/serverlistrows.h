#pragma once

#include "state/beacon.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Veltrane {

// One saved controller in the server selection's list: its name and
// "address:port", with Connect, edit and delete buttons that the list shows
// on the selected row only. Hidden buttons emit nothing.
class ServerListItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ServerListItemWidget(QWidget *parent = nullptr);
    ~ServerListItemWidget() override;

    ServerEntry serverEntry() const { return m_entry; }
    void setServerEntry(const Veltrane::ServerEntry &entry);
    void setButtonsVisible(bool visible);

signals:
    void connectRequested(QString uri);
    void editClicked(Veltrane::ServerEntry entry);
    void deleteClicked(Veltrane::ServerEntry entry);

private slots:
    void onConnectClicked();
    void onEditClicked();
    void onDeleteClicked();

private:
    ServerEntry m_entry;
    QLabel *m_name = nullptr;
    QLabel *m_address = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_connect = nullptr;
};

// One controller heard by its beacon: name, hardware id and "address:port",
// with a Connect button shown on the selected row only.
class BeaconListItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BeaconListItemWidget(QWidget *parent = nullptr);
    ~BeaconListItemWidget() override;

    Beacon beacon() const { return m_beacon; }
    // Nothing happens for an equal beacon (when it was heard does not count).
    void setBeacon(const Veltrane::Beacon &beacon);
    void setButtonsVisible(bool visible);

signals:
    void connectRequested(QString uri);

private slots:
    void onConnectClicked();

private:
    Beacon m_beacon;
    QLabel *m_name = nullptr;
    QLabel *m_hardwareId = nullptr;
    QLabel *m_address = nullptr;
    QPushButton *m_connect = nullptr;
};

} // namespace Veltrane
