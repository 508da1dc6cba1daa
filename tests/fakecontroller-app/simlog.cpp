// The Log service of the simulated controller: rate and data items, runs
// started and stopped by the client, a few stored CSV files it streams back
// in chunks, and deletion; every change goes out on the Log event stream.

#include "simmodule.h"

#include "nv-log.pb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

namespace Veltrane {
namespace Test {

namespace Log = Norvastile::Proto::Log;

namespace {

// Download chunks are small so that progress shows on small files.
constexpr size_t DownloadChunk = 4096;
// Longest simulated run kept, in rows.
constexpr int64_t MaxRows = 20000;

// Free function rather than a member because EventsPath below calls it during static
// initialization, before a LogSim exists. It reads nothing but its argument, so initialization
// order across files does not matter.
std::string path(const char *method)
{
    return simPath("Log", method);
}

const std::string EventsPath = path("GetEvents");

// One finished log. The record is what GetFiles sends and what the LogStopped and FileDeleted
// events carry; the content is the CSV text that DownloadFile cuts up. addFileLocked() builds both
// together, so the record's size equals the content's length.
struct StoredFile
{
    Log::GetFilesReply record;
    std::string content;
};

// Keeps the whole service in memory. A run is just a record in m_running with its start time:
// nothing is sampled while it lasts, and stopLocked() makes up the CSV from the elapsed time, the
// rate and the enabled items. Handlers made with unary() run under m_mutex; the two streaming
// handlers take that lock themselves. Since m_mutex is not recursive, the methods ending in Locked
// must not lock it again.
class LogSim : public SimModule
{
public:
    explicit LogSim(SimHost &host) : m_host(host)
    {
        // The items must be in place before the files are added, because csvLocked() picks its
        // columns from them.
        m_items.assign(Log::NumOfDataItems, false);
        for (int i = Log::DI_OP_MODE_AZ; i <= Log::DI_VEL_ACT_EL; ++i)
            m_items[i] = true;
        const int64_t now = m_host.nowMs();
        // No lock is taken here, as no handler is installed yet. At the default 10 Hz the three
        // files get 300, 6000 and 12000 rows, all below MaxRows, and the ids log-1 to log-3.
        addFileLocked("Calibration", "Boresight calibration", now - 3 * 86400000LL, 30);
        addFileLocked("Pass 0412", "LEO pass, S-band", now - 86400000LL, 600);
        addFileLocked("Pass 0413", "LEO pass, X-band", now - 3600000LL, 1200);
    }

    void install() override
    {
        FakeController &fake = m_host.fake();
        // Registers the stream that unary() later pushes every change to, under the same path.
        fake.eventStream(EventsPath);

        unary<Log::GetSupportedRatesRequest, Log::GetSupportedRatesReply>(
            "GetSupportedRates", [](const auto &, auto *reply, auto &) {
                for (int rate : {1, 5, 10, 20, 50, 100})
                    reply->add_rate(rate);
            });
        unary<Log::GetRateRequest, Log::GetRateReply>(
            "GetRate", [this](const auto &, auto *reply, auto &) { reply->set_rate(m_rate); });
        unary<Log::SetRateRequest, StatusReply>("SetRate", [this](const auto &request, auto *reply, auto &events) {
            const int rate = request.rate();
            // Must accept the same rates that GetSupportedRates lists above; a new rate has to be
            // added in both places. A refused rate leaves m_rate alone and sends no event.
            if (rate != 1 && rate != 5 && rate != 10 && rate != 20 && rate != 50 && rate != 100) {
                setReply(reply, ErrorNotSupported, "Rate not supported");
                return;
            }
            m_rate = rate;
            Log::Event e = event(Log::Event::RateChagned);
            e.mutable_rate()->set_rate(rate);
            events.push_back(e);
        });
        // There is no separate enable flag: logging is on exactly while m_running holds a record,
        // so Start, Stop and SetEnable cannot disagree.
        unary<Log::GetEnableRequest, Log::GetEnableReply>(
            "GetEnable", [this](const auto &, auto *reply, auto &) { reply->set_enable(m_running.has_value()); });
        unary<Log::SetEnableRequest, StatusReply>("SetEnable", [this](const auto &request, auto *reply, auto &events) {
            // Switching on starts a run with the fixed name "Log", since startLocked() refuses an
            // empty one. Switching on twice, or off while idle, is refused like a second Start or
            // Stop.
            if (request.enable())
                startLocked("Log", "", reply, events);
            else
                stopLocked(reply, events);
        });
        unary<Log::GetDataItemsRequest, Log::GetDataItemsReply>(
            "GetDataItems", [this](const auto &, auto *reply, auto &) {
                for (int i = 0; i < Log::NumOfDataItems; ++i) {
                    auto *item = reply->add_items();
                    item->set_id(static_cast<Log::DataItem>(i));
                    item->set_enable(m_items[i]);
                }
            });
        unary<Log::SetDataItemsRequest, StatusReply>(
            "SetDataItems", [this](const auto &request, auto *reply, auto &events) {
                // The columns are chosen only when the run stops, so a change during the run would
                // alter what it appears to have recorded from its start.
                if (m_running) {
                    setReply(reply, ErrorNotAllowed, "Data items cannot change while logging");
                    return;
                }
                Log::Event e = event(Log::Event::DataItemsChanged);
                for (const auto &item : request.items()) {
                    // Unknown ids and values that change nothing are skipped without an error. The
                    // range check has to come first, as it protects the index into m_items. An
                    // item repeated with the same value counts once, because the first pass has
                    // already stored it.
                    if (item.id() < 0 || item.id() >= Log::NumOfDataItems || m_items[item.id()] == item.enable())
                        continue;
                    m_items[item.id()] = item.enable();
                    auto *changed = e.mutable_dataitems()->add_items();
                    changed->set_id(item.id());
                    changed->set_enable(item.enable());
                }
                // A request that changed nothing still succeeds, but sends no event.
                if (e.dataitems().items_size() > 0)
                    events.push_back(e);
            });
        unary<Log::StartRequest, StatusReply>("Start", [this](const auto &request, auto *reply, auto &events) {
            startLocked(request.name(), request.description(), reply, events);
        });
        unary<Log::StopRequest, StatusReply>("Stop", [this](const auto &, auto *reply, auto &events) {
            stopLocked(reply, events);
        });
        unary<Log::DeleteFileRequest, StatusReply>("DeleteFile", [this](const auto &request, auto *reply, auto &events) {
            const auto it = std::find_if(m_files.begin(), m_files.end(),
                                         [&](const StoredFile &f) { return f.record.id() == request.id(); });
            if (it == m_files.end()) {
                setReply(reply, ErrorNotFound, "No such file");
                return;
            }
            // The event takes a copy of the record before erase() below, which invalidates the
            // iterator.
            Log::Event e = event(Log::Event::FileDeleted);
            *e.mutable_file() = it->record;
            events.push_back(e);
            m_host.log("Log file \"" + printable(it->record.name()) + "\" deleted");
            m_files.erase(it);
        });

        fake.onEachRequest<Log::GetFilesRequest, Log::GetFilesReply>(
            path("GetFiles"),
            [this](const Log::GetFilesRequest &, std::vector<Log::GetFilesReply> *replies) -> std::optional<grpc::Status> {
                // Streaming handlers do not go through unary(), so they lock for themselves. A run
                // still in progress is not listed: it enters m_files when it stops.
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const StoredFile &file : m_files)
                    replies->push_back(file.record);
                return grpc::Status::OK;
            });
        fake.onEachRequest<Log::DownloadFileRequest, Log::DownloadFileReply>(
            path("DownloadFile"),
            [this](const Log::DownloadFileRequest &request,
                   std::vector<Log::DownloadFileReply> *replies) -> std::optional<grpc::Status> {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto it = std::find_if(m_files.begin(), m_files.end(),
                                             [&](const StoredFile &f) { return f.record.id() == request.id(); });
                // The refusal travels as a single reply with an error status and the requested id,
                // while the gRPC call itself ends OK.
                if (it == m_files.end()) {
                    replies->emplace_back();
                    setReply(replies->back().mutable_status(), ErrorNotFound, "No such file");
                    replies->back().set_id(request.id());
                    return grpc::Status::OK;
                }
                const std::string &content = it->content;
                // Rounds up: 4096 bytes make one chunk, 4097 make (4097 + 4095) / 4096 = 2. An
                // empty file makes none, so the stream ends OK without a reply.
                const int64_t total = int64_t((content.size() + DownloadChunk - 1) / DownloadChunk);
                for (int64_t i = 0; i < total; ++i) {
                    replies->emplace_back();
                    Log::DownloadFileReply &chunk = replies->back();
                    setReply(chunk.mutable_status());
                    chunk.set_id(it->record.id());
                    chunk.set_name(it->record.name());
                    // Chunk numbers count from 1, so the last chunk has number equal to total.
                    chunk.set_number(i + 1);
                    chunk.set_total(total);
                    // substr() stops at the end of the content, so the last chunk may be shorter.
                    chunk.set_data(content.substr(size_t(i) * DownloadChunk, DownloadChunk));
                }
                m_host.log("Log file \"" + printable(it->record.name()) + "\" downloaded");
                return grpc::Status::OK;
            });
    }

private:
    using Events = std::vector<Log::Event>;

    static Log::Event event(Log::Event::Type type)
    {
        Log::Event e;
        e.set_type(type);
        return e;
    }

    // Lets unary() reach the status of either kind of reply: a plain StatusReply is the status
    // itself and picks this overload, any other type carries one inside and picks the template.
    static StatusReply *statusOf(StatusReply *reply) { return reply; }
    template <class Reply>
    static StatusReply *statusOf(Reply *reply)
    {
        return reply->mutable_status();
    }

    // fn(request, reply, events) runs under the lock with the reply's status
    // preset to Success; the events go out after.
    template <class Request, class Reply, class Fn>
    void unary(const char *method, Fn fn)
    {
        // fn is captured by copy because the script outlives this call. Refusals are written into
        // the reply's status; the gRPC status is OK in either case.
        m_host.fake().onUnary<Request, Reply>(path(method), [this, fn](const Request &request, Reply *reply) {
            Events events;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                setReply(statusOf(reply));
                fn(request, reply, events);
            }
            // Pushed with the lock released, so a push never runs while m_mutex is held.
            for (const Log::Event &e : events)
                m_host.fake().push(EventsPath, e);
            return grpc::Status::OK;
        });
    }

    void startLocked(const std::string &name, const std::string &description, StatusReply *reply, Events &events)
    {
        if (m_running) {
            setReply(reply, ErrorAlreadyOpen, "A log is running");
            return;
        }
        if (name.empty()) {
            setReply(reply, ErrorInvalidArg, "The log needs a name");
            return;
        }
        Log::GetFilesReply file;
        // The id is fixed at the start and handed on by stopLocked(), so LogStarted, LogStopped
        // and the stored file all name the same log.
        file.set_id(newIdLocked());
        file.set_name(name);
        file.set_description(description);
        // Doubles as the start time from which stopLocked() measures the run.
        file.set_datetime(m_host.nowMs());
        m_running = file;
        Log::Event started = event(Log::Event::LogStarted);
        *started.mutable_file() = file;
        Log::Event enabled = event(Log::Event::EnableChanged);
        enabled.mutable_enable()->set_enable(true);
        events = {started, enabled};
        m_host.log("Logging \"" + printable(name) + "\" at " + std::to_string(m_rate) + " Hz");
    }

    void stopLocked(StatusReply *reply, Events &events)
    {
        if (!m_running) {
            setReply(reply, ErrorNotAllowed, "No log is running");
            return;
        }
        // Copied out first, because reset() destroys the record that the lines below still need.
        const Log::GetFilesReply run = *m_running;
        m_running.reset();
        // A run stopped before its first sample recorded nothing.
        const int64_t elapsed = m_host.nowMs() - run.datetime();
        // At 10 Hz, 50 ms gives 500 < 1000 and so no data; 250 ms gives 2500 and is raised to one
        // second, 10 rows; 2500 ms is cut to 2 seconds, 20 rows. If the clock was set back during
        // the run, elapsed is negative and the file is empty.
        const int64_t seconds = elapsed * m_rate < 1000 ? 0 : std::max<int64_t>(1, elapsed / 1000);
        // The reference points into m_files and holds only until that vector changes, which the
        // lock prevents here.
        StoredFile &file = addFileLocked(run.name(), run.description(), run.datetime(), seconds, run.id());
        Log::Event stopped = event(Log::Event::LogStopped);
        *stopped.mutable_file() = file.record;
        Log::Event enabled = event(Log::Event::EnableChanged);
        enabled.mutable_enable()->set_enable(false);
        events = {stopped, enabled};
        m_host.log("Logging stopped: " + std::to_string(file.record.size()) + " bytes");
    }

    std::string newIdLocked() { return "log-" + std::to_string(++m_lastId); }

    // The recorded items over `seconds` at the current rate as CSV; nothing
    // for no time.
    std::string csvLocked(int64_t start, int64_t seconds) const
    {
        if (seconds <= 0)
            return {};
        const google::protobuf::EnumDescriptor *items = Log::DataItem_descriptor();
        std::string csv = "time";
        for (int i = 0; i < Log::NumOfDataItems; ++i) {
            // Drops the three characters "DI_", so DI_OP_MODE_AZ becomes OP_MODE_AZ.
            // FindValueByNumber() returns null for a number without a name, so each enabled item
            // needs a named enum value.
            if (m_items[i])
                csv += "," + items->FindValueByNumber(i)->name().substr(3);
        }
        csv += "\n";
        // Caps long runs: 1200 s at 100 Hz would be 120000 rows and is cut to 20000, keeping the
        // beginning.
        const int64_t rows = std::min(MaxRows, seconds * m_rate);
        for (int64_t row = 0; row < rows; ++row) {
            const double t = double(row) / m_rate;
            char cell[48];
            // Time in seconds since 1970 with milliseconds; start is in ms, t in seconds from the
            // start of the run.
            std::snprintf(cell, sizeof cell, "%.3f", start / 1000.0 + t);
            csv += cell;
            for (int i = 0; i < Log::NumOfDataItems; ++i) {
                if (!m_items[i])
                    continue;
                // A sine between -40 and 40 that repeats about every 188 s. The phase comes from
                // the item's number, not its column, so an item keeps its curve whichever others
                // are enabled. This loop must visit the items in the header's order.
                std::snprintf(cell, sizeof cell, ",%.4f", 40 * std::sin(t / 30 + i));
                csv += cell;
            }
            csv += "\n";
        }
        return csv;
    }

    // A file of the recorded items over `seconds`.
    StoredFile &addFileLocked(const std::string &name, const std::string &description, int64_t start,
                              int64_t seconds, std::string id = {})
    {
        std::string csv = csvLocked(start, seconds);
        StoredFile file;
        // The files made in the constructor pass no id and get a new one; a stopped run brings the
        // id it got at its start.
        file.record.set_id(id.empty() ? newIdLocked() : id);
        file.record.set_name(name);
        file.record.set_description(description);
        file.record.set_datetime(start);
        // Must be read before the text is moved into the file on the next line.
        file.record.set_size(int64_t(csv.size()));
        file.content = std::move(csv);
        m_files.push_back(std::move(file));
        return m_files.back();
    }

    SimHost &m_host;
    std::mutex m_mutex; // guards everything below
    int m_rate = 10;
    // Indexed by the number of the DataItem; the constructor gives it its full size.
    std::vector<bool> m_items;
    // Holds the record of the current run, and is empty when none is running.
    std::optional<Log::GetFilesReply> m_running;
    std::vector<StoredFile> m_files;
    int m_lastId = 0;
};

} // namespace

std::unique_ptr<SimModule> makeLogSim(SimHost &host)
{
    return std::make_unique<LogSim>(host);
}

} // namespace Test
} // namespace Veltrane
