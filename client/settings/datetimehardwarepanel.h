#pragma once

#include "settings/settingspanelbase.h"

class QDateEdit;
class QListView;
class QSpinBox;
class QStringListModel;
class QTimeEdit;
class QTimeZone;

namespace Veltrane {

// The controller's clock, PTP domain and NTP servers. Three actions in place
// of one Apply: the clock is sent at once, "Set PTP Domain" is onApply, and
// the NTP list changes as servers are added or deleted.
class DateTimeHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit DateTimeHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~DateTimeHardwarePanel() override;

    // The zone's standard-time short name ("EST" also in summer).
    static QString standardTimeName(const QTimeZone &zone);

    QDateEdit *dateEdit() const { return m_date; }
    QTimeEdit *timeEdit() const { return m_time; }
    QSpinBox *domainSpinBox() const { return m_domain; }
    QListView *serverList() const { return m_servers; }
    QPushButton *setDateTimeButton() const { return m_setDateTime; }
    QPushButton *setDomainButton() const { return m_setDomain; }
    QPushButton *addServerButton() const { return m_addServer; }
    QPushButton *deleteServerButton() const { return m_deleteServer; }

public slots:
    void onApply() override;

protected slots:
    void onSetDateAndTime();
    void onSelectionChanged();
    void onUpdateNtpServers();
    void onAddNtpServer();
    void onDeleteNtpServer();

protected:
    void load() override;
    bool mayEdit(const QWidget *widget) const override;

private:
    // After the add dialog has finished: reloads the list and reports a
    // refusal of the add or of its save.
    void reportNtpServerAdded(const Core::Status &added);

    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    QSpinBox *m_domain = nullptr;
    // Once edited, every press sends and saves the domain.
    bool m_domainEdited = false;
    QListView *m_servers = nullptr;
    QStringListModel *m_serverModel = nullptr;
    QPushButton *m_setDateTime = nullptr;
    QPushButton *m_setDomain = nullptr;
    QPushButton *m_addServer = nullptr;
    QPushButton *m_deleteServer = nullptr;
};

} // namespace Veltrane
