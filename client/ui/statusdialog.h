#pragma once

#include <QDialog>
#include <QSharedPointer>

namespace Veltrane {

class AppData;

// "Status": the status view in a window of its own, kept beside the control
// windows; it remembers where it was.
class StatusDialog : public QDialog
{
    Q_OBJECT

public:
    StatusDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StatusDialog() override;

private:
    QSharedPointer<AppData> m_appData;
};

} // namespace Veltrane
