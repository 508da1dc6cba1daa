#pragma once

#include "nv-log.pb.h"

#include "state/rowlistmodel.h"

#include <QAbstractListModel>
#include <QScopedPointer>
#include <QString>

namespace Veltrane {

class AppData;
class LogListModelPrivate;

// The log files stored on the controller, one row per file: reloaded each
// time the streams start, then kept current by the Log events (a file is
// added when its run stops and removed when the controller deletes it).
// GUI thread only.
class LogListModel : public QAbstractListModel, public ListRead
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(LogListModel)

public:
    Core::Status readStatus() const override;
    enum Column { IdColumn, DateTimeColumn, NameColumn, DescriptionColumn, SizeColumn };

    explicit LogListModel(AppData *appData, QObject *parent = nullptr);
    ~LogListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "1.5 KB", "1023 Bytes": binary units, one decimal.
    static QString sizeText(qint64 bytes);

public slots:
    void clear();
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onLoggingStarted(Veltrane::Norvastile::Proto::Log::GetFilesReply file);
    void onLoggingStopped(Veltrane::Norvastile::Proto::Log::GetFilesReply file);
    void onLogFileDeleted(Veltrane::Norvastile::Proto::Log::GetFilesReply file);

private:
    QScopedPointer<LogListModelPrivate> d_ptr;
};

} // namespace Veltrane
