#include "rpc/logclientservice.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace Veltrane {

namespace Log = Norvastile::Proto::Log;
using Grpc::ReplyStatus;

namespace {

StatusReply statusReply(int code, const QString &text)
{
    StatusReply reply;
    reply.set_code(static_cast<StatusCode>(code));
    reply.set_description(text.toStdString());
    return reply;
}

// number / total as a whole percentage; 0 without a positive total.
int downloadPercent(qint64 number, qint64 total)
{
    if (total <= 0)
        return 0;
    const double percent = static_cast<double>(number) / static_cast<double>(total) * 100.0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

} // namespace

LogClientService::LogClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Log Client Service"), appData, parent)
{
    qRegisterMetaType<Log::Event>("Veltrane::Norvastile::Proto::Log::Event");
    qRegisterMetaType<Log::GetFilesReply>("Veltrane::Norvastile::Proto::Log::GetFilesReply");
    addStream<Log::EventRequest, Log::Event>(QStringLiteral("Log"), &Stub::AsyncGetEvents,
                                             [this](const Log::Event &event) { onEvent(event); });
}

LogClientService::~LogClientService()
{
    stopStreams();
}

Core::Status LogClientService::getSupportedRates(QVector<int> &rates)
{
    rates.clear();
    return call(&Stub::GetSupportedRates, Log::GetSupportedRatesRequest(), ReplyStatus::CodeAndDescription,
                [&rates](const Log::GetSupportedRatesReply &reply) {
                    for (int rate : reply.rate())
                        rates.append(rate);
                });
}

Core::Status LogClientService::getRate(int &rate)
{
    return call(&Stub::GetRate, Log::GetRateRequest(), ReplyStatus::CodeAndDescription,
                [&rate](const Log::GetRateReply &reply) { rate = reply.rate(); });
}

Core::Status LogClientService::setRate(int rate)
{
    Log::SetRateRequest request;
    request.set_rate(rate);
    return call(&Stub::SetRate, request, ReplyStatus::CodeAndDescription);
}

Core::Status LogClientService::getEnable(bool &enable)
{
    return call(&Stub::GetEnable, Log::GetEnableRequest(), ReplyStatus::CodeAndDescription,
                [&enable](const Log::GetEnableReply &reply) { enable = reply.enable(); });
}

Core::Status LogClientService::getDataItems(QVector<bool> &items, int &count)
{
    items.fill(false, Log::NumOfDataItems);
    count = 0;
    return call(&Stub::GetDataItems, Log::GetDataItemsRequest(), ReplyStatus::CodeAndDescription,
                [&items, &count](const Log::GetDataItemsReply &reply) {
                    count = std::min(reply.items_size(), int(Log::NumOfDataItems));
                    for (int i = 0; i < count; ++i)
                        items[i] = reply.items(i).enable();
                });
}

Core::Status LogClientService::setDataItems(QVector<bool> items)
{
    Log::SetDataItemsRequest request;
    for (int i = 0; i < items.size(); ++i) {
        Log::SetDataItemsRequest::Items *item = request.add_items();
        item->set_id(static_cast<Log::DataItem>(i));
        item->set_enable(items[i]);
    }
    return call(&Stub::SetDataItems, request, ReplyStatus::CodeAndDescription);
}

Core::Status LogClientService::startLog(QString name, QString description)
{
    Log::StartRequest request;
    request.set_name(name.toStdString());
    request.set_description(description.toStdString());
    return call(&Stub::Start, request, ReplyStatus::CodeAndDescription);
}

Core::Status LogClientService::stopLog()
{
    return call(&Stub::Stop, Log::StopRequest(), ReplyStatus::CodeAndDescription);
}

Core::Status LogClientService::getFiles(QVector<Log::GetFilesReply> &files)
{
    return readList(&Stub::GetFiles, Log::GetFilesRequest(),
                    [&files](const Log::GetFilesReply &file) { files.append(file); });
}

StatusReply LogClientService::downloadFile(QString id, QString localPath,
                                           DownloadProgress progress)
{
    // Our own reference: the GUI thread may replace or drop the channel
    // while the file comes in.
    const std::shared_ptr<Stub> current = stub();
    if (!current)
        return statusReply(ErrorUnknown, QString());

    QFile file(localPath);
    // Unbuffered: a failed write shows at once, not at some later flush.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return statusReply(ErrorUnknown, QString());

    Log::DownloadFileRequest request;
    request.set_id(id.toStdString());
    grpc::ClientContext context;
    const ActiveCall active(*this, context); // a client shutdown cancels it
    std::unique_ptr<grpc::ClientReader<Log::DownloadFileReply>> reader =
        current->DownloadFile(&context, request);

    // Ends the call early with failure as the result.
    auto abandon = [&](const StatusReply &failure) {
        context.TryCancel();
        reader->Finish();
        return failure;
    };

    Log::DownloadFileReply chunk;
    while (reader->Read(&chunk)) {
        if (chunk.status().code() != Success)
            return abandon(chunk.status());
        const std::string &data = chunk.data();
        if (file.write(data.data(), static_cast<qint64>(data.size()))
            != static_cast<qint64>(data.size()))
            return abandon(statusReply(ErrorUnknown, file.errorString()));
        if (progress)
            progress(downloadPercent(chunk.number(), chunk.total()));
    }
    if (!file.flush())
        return abandon(statusReply(ErrorUnknown, file.errorString()));
    file.close();

    Core::Status transport(Success, QString());
    Grpc::toCoreStatus(reader->Finish(), transport);
    if (transport.code() == Success)
        return statusReply(Success, QString());
    return statusReply(transport.code(), transport.message());
}

Core::Status LogClientService::deleteFile(QString id)
{
    Log::DeleteFileRequest request;
    request.set_id(id.toStdString());
    return call(&Stub::DeleteFile, request, ReplyStatus::CodeAndDescription);
}

void LogClientService::onEvent(const Log::Event &event)
{
    switch (event.type()) {
    case Log::Event::LogStarted:
        emit onLoggingStarted(event.file());
        break;
    case Log::Event::LogStopped:
        emit onLoggingStopped(event.file());
        break;
    case Log::Event::DataItemsChanged:
        for (const Log::GetDataItemsReply::Items &item : event.dataitems().items())
            emit onDataItemChanged(item.id(), item.enable());
        break;
    case Log::Event::FileDeleted:
        emit onFileDeleted(event.file());
        break;
    case Log::Event::EnableChanged:
        emit onEnableChanged(event.enable().enable());
        break;
    case Log::Event::RateChagned:
        emit onRateChanged(event.rate().rate());
        break;
    default:
        break;
    }
}

} // namespace Veltrane
