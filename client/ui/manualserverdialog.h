#pragma once

#include "state/beacon.h"

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Veltrane {

class AppData;

// Enters a new saved controller or edits one (name, IP address, port). Save
// stores it in the server model and accepts; a refusal (the address and
// port are saved already, or the text is no IP address) keeps the dialog
// open for a correction.
class ManualServerDialog : public QDialog
{
    Q_OBJECT

public:
    ManualServerDialog(QSharedPointer<AppData> appData, bool edit, QWidget *parent = nullptr);
    ~ManualServerDialog() override;

    ServerEntry serverEntry() const { return m_entry; }

public slots:
    void setServerEntry(const Veltrane::ServerEntry &entry);
    void onSaveClicked();

private:
    void setAddressValid(bool valid);

    QSharedPointer<AppData> m_appData;
    const bool m_edit;
    ServerEntry m_entry;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
    QSpinBox *m_port = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace Veltrane
