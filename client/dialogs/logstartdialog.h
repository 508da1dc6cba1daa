#pragma once

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;
class QTextEdit;

namespace Veltrane {

class AppData;

// "Start Logging": the name and description of a new log file, remembered
// in the client's settings (saved before logging starts), then the
// controller starts logging. Made for one exec() by its opener.
class LogStartDialog : public QDialog
{
    Q_OBJECT

public:
    LogStartDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~LogStartDialog() override;

private slots:
    void onStart();

private:
    QSharedPointer<AppData> m_appData;
    QLineEdit *m_name = nullptr;
    QTextEdit *m_description = nullptr;
};

} // namespace Veltrane
