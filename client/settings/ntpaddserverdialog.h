#pragma once

#include "core/status.h"

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;

namespace Veltrane {

class AppData;

// Asks for the name or address of one NTP server and adds it to the
// controller's list; its opener reports the outcome (added()), which is known
// when accepted is emitted to the opener. Deletes itself when closed.
class NtpAddServerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NtpAddServerDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~NtpAddServerDialog() override;

    QLineEdit *serverEdit() const { return m_server; }
    // The outcome of the add; success before it.
    Core::Status added() const { return m_added; }

protected slots:
    void onAdd();

private:
    QSharedPointer<AppData> m_appData;
    QLineEdit *m_server = nullptr;
    Core::Status m_added;
};

} // namespace Veltrane
