#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace Veltrane {

class AppData;

// Stands while the channel connects: accepts itself when the channel is
// ready, rejects itself on Cancel or when the channel drops, and deletes
// itself either way.
class ConnectingDialog : public QDialog
{
    Q_OBJECT

public:
    ConnectingDialog(QSharedPointer<AppData> appData, QString text, QWidget *parent = nullptr);
    ~ConnectingDialog() override;

private:
    QSharedPointer<AppData> m_appData;
    QLabel *m_label = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace Veltrane
