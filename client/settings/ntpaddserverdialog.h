#pragma once

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;

namespace Veltrane {

class AppData;

// Asks for the name or address of one NTP server and adds it to the
// controller's list. Deletes itself when closed.
class NtpAddServerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NtpAddServerDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~NtpAddServerDialog() override;

    QLineEdit *serverEdit() const { return m_server; }

protected slots:
    void onAdd();

private:
    QSharedPointer<AppData> m_appData;
    QLineEdit *m_server = nullptr;
};

} // namespace Veltrane
