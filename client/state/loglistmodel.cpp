/*
 * Presents log file records as table rows, held in one vector whose index is the row number. A
 * load empties the vector and refills it from the log service in one blocking pass, while stream
 * events append or remove single rows between loads. Both paths change the vector only between the
 * matching begin and end calls of the Qt model, so views stay in step with it. The outcome of the
 * last read is kept beside the rows, and a changed outcome is announced by a model reset.
 */
#include "state/loglistmodel.h"

#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

#include <QDateTime>
#include <QVector>

namespace Veltrane {

namespace Log = Norvastile::Proto::Log;

class LogListModelPrivate
{
public:
    AppData *appData = nullptr;
    QVector<Log::GetFilesReply> rows;
    StreamGate events;
    // Replaced only when a load ends with a different outcome; clear() leaves it as it is.
    Core::Status readStatus;
};

LogListModel::LogListModel(AppData *appData, QObject *parent)
    : QAbstractListModel(parent), d_ptr(new LogListModelPrivate)
{
    Q_D(LogListModel);
    d->appData = appData;
    followStreams(appData, this);
}

LogListModel::~LogListModel() = default;

int LogListModel::rowCount(const QModelIndex &parent) const
{
    Q_D(const LogListModel);
    // A list: rows under the root only.
    return parent.isValid() ? 0 : d->rows.size();
}

int LogListModel::columnCount(const QModelIndex &) const
{
    // Must match the number of values in Column, or views never ask for the last ones.
    return 5;
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    Q_D(const LogListModel);
    // An invalid index has row -1 and ends here too, before at() could assert on it.
    if (index.row() < 0 || index.row() >= d->rows.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return AlignLeftVCenter;
    if (role != Qt::DisplayRole)
        return QVariant();

    const Log::GetFilesReply &file = d->rows.at(index.row());
    switch (index.column()) {
    case IdColumn:
        return QString::fromStdString(file.id());
    case DateTimeColumn:
        // The record holds milliseconds since the epoch in UTC; only the display is in local time.
        return QDateTime::fromMSecsSinceEpoch(file.datetime(), Qt::UTC).toLocalTime();
    case NameColumn:
        return QString::fromStdString(file.name());
    case DescriptionColumn:
        return QString::fromStdString(file.description());
    case SizeColumn:
        return sizeText(file.size());
    default:
        return QVariant();
    }
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case IdColumn:
        return tr("Id");
    case DateTimeColumn:
        return tr("Date & Time");
    case NameColumn:
        return tr("Name");
    case DescriptionColumn:
        return tr("Description");
    case SizeColumn:
        return tr("Size");
    default:
        return QVariant();
    }
}

QString LogListModel::sizeText(qint64 bytes)
{
    // Largest unit first, because the loop takes the first one that fits. 1536 is below the first
    // three scales and gives 1536 / 1024 = "1.5 KB"; 1023 fits none and is printed in bytes.
    static const struct
    {
        int shift;
        const char *unit;
    } units[] = {{40, "TB"}, {30, "GB"}, {20, "MB"}, {10, "KB"}};
    for (const auto &unit : units) {
        // The shift is done in 64 bits, as 1 << 40 would overflow an int.
        const qint64 scale = qint64(1) << unit.shift;
        if (bytes >= scale)
            return QStringLiteral("%1 %2")
                .arg(double(bytes) / double(scale), 0, 'f', 1)
                .arg(QLatin1String(unit.unit));
    }
    return QStringLiteral("%1 Bytes").arg(bytes);
}

void LogListModel::clear()
{
    Q_D(LogListModel);
    // With no rows the last row would be -1, which beginRemoveRows does not accept.
    if (d->rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, d->rows.size() - 1);
    d->rows.clear();
    endRemoveRows();
}

Core::Status LogListModel::readStatus() const
{
    Q_D(const LogListModel);
    return d->readStatus;
}

void LogListModel::load()
{
    Q_D(LogListModel);
    const auto service = findService<LogClientService>(d->appData);
    // Without the service the rows and the status of the previous load stay.
    if (!service)
        return;
    clear();
    // Whatever was read before a failure is shown.
    QVector<Log::GetFilesReply> files;
    const Core::Status read = service->getFiles(files);
    // A reset goes out even if no file was read, so that listeners learn of the new status when
    // there are no rows to insert.
    if (!sameOutcome(read, d->readStatus)) {
        beginResetModel();
        d->rows = files;
        d->readStatus = read;
        endResetModel();
        return;
    }
    if (files.isEmpty())
        return;
    // The rows were emptied above, so the new ones are numbered from 0.
    beginInsertRows(QModelIndex(), 0, files.size() - 1);
    d->rows = files;
    endInsertRows();
}

void LogListModel::onStreamsStarted()
{
    Q_D(LogListModel);
    const auto service = findService<LogClientService>(d->appData);
    if (!service)
        return;
    // One set of connections however often the streams start.
    d->events.open();
    d->events.connect(service.data(), &LogClientService::onFileDeleted, this,
                      &LogListModel::onLogFileDeleted);
    d->events.connect(service.data(), &LogClientService::onLoggingStarted, this,
                      &LogListModel::onLoggingStarted);
    d->events.connect(service.data(), &LogClientService::onLoggingStopped, this,
                      &LogListModel::onLoggingStopped);
}

void LogListModel::onStreamsStopped()
{
    Q_D(LogListModel);
    d->events.close();
}

void LogListModel::onLoggingStarted(Log::GetFilesReply)
{
    // A running log's file is listed once its run stops.
}

void LogListModel::onLoggingStopped(Log::GetFilesReply file)
{
    Q_D(LogListModel);
    // The size before the append is the new row's number: with 3 rows, the file becomes row 3.
    const int row = d->rows.size();
    beginInsertRows(QModelIndex(), row, row);
    d->rows.append(file);
    endInsertRows();
}

void LogListModel::onLogFileDeleted(Log::GetFilesReply file)
{
    Q_D(LogListModel);
    for (int row = 0; row < d->rows.size(); ++row) {
        // Matched by id, not by position. The search ends at the first match, and an id not listed
        // changes nothing.
        if (d->rows.at(row).id() == file.id()) {
            beginRemoveRows(QModelIndex(), row, row);
            d->rows.remove(row);
            endRemoveRows();
            return;
        }
    }
}

} // namespace Veltrane
