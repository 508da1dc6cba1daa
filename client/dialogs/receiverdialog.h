#pragma once

#include "nv-receiver.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;

namespace Veltrane {

class AppData;

// Adds a tracking receiver to the controller or edits one: its name and IP
// address, sent as typed.
class ReceiverDialog : public QDialog
{
    Q_OBJECT

public:
    using Receiver = Norvastile::Proto::Receiver::GetReceiversReply;

    explicit ReceiverDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ReceiverDialog(QSharedPointer<AppData> appData, Receiver receiver, QWidget *parent = nullptr);
    ~ReceiverDialog() override;

public slots:
    // Sends the receiver and closes once the controller took it; refused (and
    // reported), or without the Receiver service, it stays open as typed.
    void accept() override;

private:
    void setupUi();

    QSharedPointer<AppData> m_appData;
    bool m_edit = false;
    QString m_id;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_ip = nullptr;
};

} // namespace Veltrane
