/*
 * Gives access to the controller's data log: short calls for its settings and runs, a list read
 * for the stored files, a blocking download, and a stream of events. The short calls go through
 * the inherited call(), while downloadFile() sets up its own context so that it can be cancelled
 * in two ways. Events arrive in onEvent(), which emits one of the class's signals according to the
 * event type. The calls that change something emit no signal themselves.
 */
#include "rpc/logclientservice.h"

#include <algorithm>
#include <memory>

namespace Veltrane {

namespace Log = Norvastile::Proto::Log;
using Grpc::ReplyStatus;

LogClientService::LogClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Log Client Service"), appData, parent)
{
    qRegisterMetaType<Log::Event>("Veltrane::Norvastile::Proto::Log::Event");
    // Registered in its own right because the file signals carry this type, not the Event it came
    // in.
    qRegisterMetaType<Log::GetFilesReply>("Veltrane::Norvastile::Proto::Log::GetFilesReply");
    addStream<Log::EventRequest, Log::Event>(QStringLiteral("Log"), &Stub::AsyncGetEvents,
                                             [this](const Log::Event &event) { onEvent(event); });
}

LogClientService::~LogClientService()
{
    // The event handler calls onEvent() through this, so the streams stop while the object is
    // still whole.
    stopStreams();
}

Core::Status LogClientService::getSupportedRates(QVector<int> &rates)
{
    // Cleared before the call, since the handler appends: without it a second call with the same
    // vector would list the rates twice.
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
    // Sizes the vector as well as clearing it, so callers can index every data item even when the
    // reply is short or the handler does not run.
    items.fill(false, Log::NumOfDataItems);
    count = 0;
    return call(&Stub::GetDataItems, Log::GetDataItemsRequest(), ReplyStatus::CodeAndDescription,
                [&items, &count](const Log::GetDataItemsReply &reply) {
                    // With 36 data items, a reply of 40 entries gives a count of 36 and keeps the
                    // write below in range; a reply of 10 gives a count of 10 and leaves entries
                    // 10 to 35 false.
                    count = std::min(reply.items_size(), int(Log::NumOfDataItems));
                    for (int i = 0; i < count; ++i)
                        items[i] = reply.items(i).enable();
                });
}

// The index becomes the item id: a vector of true, false sends id 0 on and id 1 off, and says
// nothing about the others.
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

// Returns only the result of the request. The file of the new run comes with onLoggingStarted,
// which is emitted from onEvent().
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

// Nothing is cleared here, so pass an empty vector unless the files are to be added to an earlier
// list.
Core::Status LogClientService::getFiles(QVector<Log::GetFilesReply> &files)
{
    return readList(&Stub::GetFiles, Log::GetFilesRequest(),
                    [&files](const Log::GetFilesReply &file) { files.append(file); });
}

StatusReply LogClientService::downloadFile(QString id, QString localPath,
                                           DownloadProgress progress,
                                           std::shared_ptr<Grpc::CallCancel> cancel)
{
    // Our own reference: the GUI thread may replace or drop the channel
    // while the file comes in.
    return downloadFile(stub(), std::move(id), std::move(localPath), std::move(progress),
                        std::move(cancel));
}

// Does the work for both overloads and keeps the calling thread until the transfer ends.
StatusReply LogClientService::downloadFile(const std::shared_ptr<Stub> &current, QString id,
                                           QString localPath, DownloadProgress progress,
                                           std::shared_ptr<Grpc::CallCancel> cancel)
{
    Grpc::DownloadSink sink(localPath, std::move(progress));
    Log::DownloadFileRequest request;
    request.set_id(id.toStdString());
    // A gRPC client context serves one call only, so each download makes its own. It is declared
    // before the two guards below, which are therefore destroyed first and never outlast it.
    grpc::ClientContext context;
    const ActiveCall active(*this, context); // a client shutdown cancels it
    const Grpc::CallCancel::Scope cancelled(std::move(cancel), context);
    return Grpc::downloadCall(context, current, &Stub::DownloadFile, request, sink);
}

Core::Status LogClientService::deleteFile(QString id)
{
    Log::DeleteFileRequest request;
    request.set_id(id.toStdString());
    return call(&Stub::DeleteFile, request, ReplyStatus::CodeAndDescription);
}

// The type decides which field of the event is read; if that field is absent, protobuf returns a
// default message or value instead of failing.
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
        // One signal per item: an event with three items emits three times, one without items not
        // at all. The id comes from the item itself, not from its position as in getDataItems().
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
    // Event types not handled above are dropped without a signal.
    default:
        break;
    }
}

} // namespace Veltrane
