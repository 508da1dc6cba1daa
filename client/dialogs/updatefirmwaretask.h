#pragma once

#include "nv-system.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace Veltrane {

class AppData;

// Uploads a firmware image to the controller on the global thread pool and
// passes on the controller's progress (state, status text, percentage of
// the image sent), once per reply. error comes before finished when the
// upload failed (see SystemClientService::updateFirmware). finished always
// comes. The pool deletes the task when run returns.
class UpdateFirmwareTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    UpdateFirmwareTask(QSharedPointer<AppData> appData, QString imagePath,
                       QObject *parent = nullptr);
    ~UpdateFirmwareTask() override;

signals:
    void onProgress(int state, QString msg, int percentComplete);
    void finished();
    void error(int code, QString msg);

public slots:
    void run() override;

private:
    QSharedPointer<AppData> m_appData;
    std::function<void(const Norvastile::Proto::System::UpdateFirmwareReply &, int)> m_progress;
    QString m_imagePath;
};

} // namespace Veltrane
