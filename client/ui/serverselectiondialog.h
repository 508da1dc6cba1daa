#pragma once

#include "state/beacon.h"

#include <QDialog>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Veltrane {

class AppData;
class BeaconListItemWidget;
class ServerListItemWidget;

// Lists the saved controllers and those heard by their beacons, follows the
// server model while it lives, and lets the operator add, edit, delete and
// connect to them. A connect request accepts the dialog, then emits
// connectRequested. Closing it (the close button, Escape or the window's
// close button) rejects it, then emits exitClicked in exit mode and
// closeClicked otherwise.
class ServerSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ServerSelectionDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ServerSelectionDialog() override;

    bool exitMode() const { return m_exitMode; }
    // In exit mode the close button reads "Exit" and closing ends the program.
    void setExitMode(bool exit);

signals:
    void connectRequested(QString uri);
    void exitClicked();
    void closeClicked();

private slots:
    void onConnectRequested(QString uri);
    void onCloseClicked();
    void onAddClicked();
    void onEditEntry(Veltrane::ServerEntry entry);
    void onServerAddedOrUpdated(const Veltrane::ServerEntry &entry);
    void onServerRemoved(const Veltrane::ServerEntry &entry);
    void onBeaconAdded(const Veltrane::Beacon &beacon);
    void onBeaconRemoved(const Veltrane::Beacon &beacon);
    void onSavedSelectionChanged();
    void onSavedItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void onBeaconSelectionChanged();
    void onBeaconItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Runs the manual server dialog for a new entry or for entry.
    void runManualServerDialog(bool edit, const ServerEntry &entry);

    QSharedPointer<AppData> m_appData;
    bool m_exitMode = false;

    QPushButton *m_addButton = nullptr;
    QListWidget *m_savedList = nullptr;
    QListWidget *m_detectedList = nullptr;
    QPushButton *m_closeButton = nullptr;

    QMap<QString, QListWidgetItem *> m_savedItems;
    QMap<QString, ServerListItemWidget *> m_savedWidgets;
    QMap<QString, QListWidgetItem *> m_detectedItems;
    QMap<QString, BeaconListItemWidget *> m_detectedWidgets;
};

} // namespace Veltrane
