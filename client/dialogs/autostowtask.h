#pragma once

#include "common.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

namespace Veltrane {

class AppData;

// One stow or unstow by the controller's auto-stow, on a thread pool (the
// panel uses AppData's command pool): every status the controller streams
// for this run comes out as statusChanged, a failed end as error, both
// emitted on the pool thread (so receivers connect queued). Several tasks
// may run at once; each reports only its own stream. Without the Motion
// service it emits nothing. The pool deletes the task when run returns.
class AutoStowTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit AutoStowTask(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~AutoStowTask() override;

signals:
    void statusChanged(Veltrane::StatusCode code, QString message);
    void error(Veltrane::StatusCode code, QString message);

public slots:
    void run() override;

private:
    QSharedPointer<AppData> m_appData;
};

} // namespace Veltrane
