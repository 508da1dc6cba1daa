#pragma once

#include <QDialog>
#include <QPixmap>
#include <QSharedPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace Veltrane {

class AppData;

// Asks for the user name and password once the channel is ready, logs the
// user in through the Auth client service and fetches the first access
// token. A refused log-in keeps it open with a red error line; cancelling
// it, or the channel dropping, disconnects the channel.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~LoginDialog() override;

signals:
    // After a successful log-in, once the dialog has been accepted.
    void onSuccess();

protected slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The logo scaled to its label's size.
    void fitLogo();

    QSharedPointer<AppData> m_appData;
    QPixmap m_logo;

    QLabel *m_logoLabel = nullptr;
    QLabel *m_error = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace Veltrane
