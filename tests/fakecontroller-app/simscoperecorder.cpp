// The ScopeRecorder service of the simulated controller: started and
// stopped, triggered by the client, it records a snapshot of the active
// channel that finishes once the post-trigger time has passed, keeps at most
// the maximum number of snapshots, and streams a snapshot's file back in
// chunks of 16 KiB.

#include "simservice.h"

#include "nv-scoperecorder.pb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Veltrane {
namespace Test {

namespace Recorder = Norvastile::Proto::ScopeRecorder;

namespace {

using Clock = std::chrono::steady_clock;
using Snapshot = Recorder::GetSnapshotsReply;

// A snapshot is finished at the first check after its due time, so it can be about 50 ms late.
constexpr auto CheckPeriod = std::chrono::milliseconds(50);
// The most data one download message carries, in bytes.
constexpr size_t ChunkSize = 16384;
constexpr int MaxTime = 3600; // seconds, for either trigger time
constexpr int MaxSnapshotsLimit = 100;
constexpr double Pi = 3.14159265358979323846;

class ScopeRecorderSim : public SimService<Recorder::Event>
{
public:
    explicit ScopeRecorderSim(SimHost &host) : SimService(host, "ScopeRecorder")
    {
        // The same names as the Scope service builds, with ids from 0 and names from 1. A negative
        // count gives no channels, and Start then refuses.
        for (int i = 0; i < std::max(0, host.options().channels); ++i)
            names.push_back("Track Channel " + std::to_string(i + 1));
    }

    void install() override
    {
        serveEvents();
        installSettings();
        installControl();
        installSnapshots();
    }

    void start() override
    {
        // The ticker runs apart from Start and Stop of the recorder, so a snapshot still finishes
        // when the recorder is stopped in the middle of it.
        ticker.start(CheckPeriod, [this] { finishDue(); });
    }

    void stop() override { ticker.stop(); }

private:
    // A snapshot with what the client does not see in the list. The data stays empty until
    // finishDue fills it, and the due time matters only while the record's status is SS_Recording.
    struct Stored
    {
        Snapshot record;
        std::string data;
        Clock::time_point due; // when a recording finishes
    };

    static Recorder::Event typed(Recorder::Event::Type type)
    {
        Recorder::Event event;
        event.set_type(type);
        return event;
    }

    Recorder::GetActiveChannelReply activeLocked() const
    {
        Recorder::GetActiveChannelReply reply;
        setReply(reply.mutable_status());
        reply.set_id(active);
        // With no channels active is 0 but names is empty, so the name stays unset.
        if (active >= 0 && active < static_cast<int>(names.size()))
            reply.set_name(names[static_cast<size_t>(active)]);
        return reply;
    }

    // --- settings ---------------------------------------------------------------
    void installSettings()
    {
        using namespace Recorder;
        unary<LoadConfigurationRequest, StatusReply>(
            "LoadConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });
        unary<SaveConfigurationRequest, StatusReply>(
            "SaveConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });

        serverStream<GetChannelsRequest, GetChannelsReply>(
            "GetChannels", [this](const auto &, std::vector<GetChannelsReply> *replies) {
                for (size_t i = 0; i < names.size(); ++i) {
                    GetChannelsReply reply;
                    setReply(reply.mutable_status());
                    reply.set_id(static_cast<int>(i));
                    reply.set_name(names[i]);
                    replies->push_back(reply);
                }
                return grpc::Status::OK;
            });
        unary<GetActiveChannelRequest, GetActiveChannelReply>(
            "GetActiveChannel",
            [this](const auto &, GetActiveChannelReply *reply, Events &) { *reply = activeLocked(); });
        unary<SetActiveChannelRequest, StatusReply>(
            "SetActiveChannel", [this](const SetActiveChannelRequest &request, StatusReply *reply, Events &events) {
                // Refused before active is touched. Unlike in the Scope service, choosing the
                // current channel again is announced as a change.
                if (request.id() < 0 || request.id() >= static_cast<int>(names.size()))
                    return setReply(reply, ErrorInvalidArg, "No channel " + std::to_string(request.id()));
                setReply(reply);
                active = request.id();
                Event event = typed(Event::ChannelChanged);
                *event.mutable_activechannel() = activeLocked();
                events.push_back(event);
            });

        unary<GetPreTriggerTimeRequest, GetPreTriggerTimeReply>(
            "GetPreTriggerTime", [this](const auto &, GetPreTriggerTimeReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_time(preTrigger);
            });
        unary<SetPreTriggerTimeRequest, StatusReply>(
            "SetPreTriggerTime", [this](const SetPreTriggerTimeRequest &request, StatusReply *reply, Events &events) {
                // Zero is allowed for either trigger time. When both are zero the snapshot has no
                // span and its file is empty.
                if (request.time() < 0 || request.time() > MaxTime)
                    return setReply(reply, ErrorNotInLimits, "Pre-trigger time out of range");
                preTrigger = request.time();
                setReply(reply);
                Event event = typed(Event::PreTriggerTimeChanged);
                setReply(event.mutable_pretrigger()->mutable_status());
                event.mutable_pretrigger()->set_time(preTrigger);
                events.push_back(event);
            });
        unary<GetPostTriggerTimeRequest, GetPostTriggerTimeReply>(
            "GetPostTriggerTime", [this](const auto &, GetPostTriggerTimeReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_time(postTrigger);
            });
        unary<SetPostTriggerTimeRequest, StatusReply>(
            "SetPostTriggerTime", [this](const SetPostTriggerTimeRequest &request, StatusReply *reply, Events &events) {
                // The two limits are separate, so the recorded span can be up to 7200 s.
                // contentLocked caps the number of lines for such spans.
                if (request.time() < 0 || request.time() > MaxTime)
                    return setReply(reply, ErrorNotInLimits, "Post-trigger time out of range");
                postTrigger = request.time();
                setReply(reply);
                Event event = typed(Event::PostTriggerTimeChanged);
                setReply(event.mutable_posttrigger()->mutable_status());
                event.mutable_posttrigger()->set_time(postTrigger);
                events.push_back(event);
            });
        unary<GetMaxSnapshotsRequest, GetMaxSnapshotsReply>(
            "GetMaxSnapshots", [this](const auto &, GetMaxSnapshotsReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_max(maxSnapshots);
            });
        unary<SetMaxSnapshotsRequest, StatusReply>(
            "SetMaxSnapshots", [this](const SetMaxSnapshotsRequest &request, StatusReply *reply, Events &events) {
                // At least one snapshot must be allowed, so a limit of 0 cannot be used to empty
                // the list.
                if (request.max() < 1 || request.max() > MaxSnapshotsLimit)
                    return setReply(reply, ErrorNotInLimits, "Maximum of snapshots out of range");
                maxSnapshots = request.max();
                setReply(reply);
                Event event = typed(Event::MaxSnapshotsChanged);
                setReply(event.mutable_maxsnapshots()->mutable_status());
                event.mutable_maxsnapshots()->set_max(maxSnapshots);
                events.push_back(event);
                // Run after the new maximum is set and its event queued, so clients hear of the
                // lower limit before the deletions it causes. Going from 10 to 4 with 7 finished
                // snapshots deletes the 3 oldest.
                pruneLocked(events);
            });
    }

    // --- start, stop, trigger ------------------------------------------------------
    bool recordingLocked() const
    {
        // At most one snapshot records at a time, because Trigger needs triggerReady and clears
        // it, and Start sets it only when nothing is recording.
        return std::any_of(stored.begin(), stored.end(),
                           [](const Stored &s) { return s.record.status() == Snapshot::SS_Recording; });
    }

    // The one place where triggerReady changes, so that each change gets its event and a repeated
    // value gets none. Callers may pass the state they want without comparing first.
    void setTriggerReadyLocked(bool ready, Events &events)
    {
        if (ready == triggerReady)
            return;
        triggerReady = ready;
        Recorder::Event event = typed(Recorder::Event::TriggerReadyChanged);
        setReply(event.mutable_trigger()->mutable_status());
        event.mutable_trigger()->set_ready(ready);
        events.push_back(event);
    }

    void installControl()
    {
        using namespace Recorder;
        unary<IsRunningRequest, IsRunningReply>("IsRunning", [this](const auto &, IsRunningReply *reply, Events &) {
            setReply(reply->mutable_status());
            reply->set_running(running);
        });
        unary<IsTriggerReadyRequest, IsTriggerReadyReply>(
            "IsTriggerReady", [this](const auto &, IsTriggerReadyReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_ready(triggerReady);
            });
        unary<StartRequest, StatusReply>("Start", [this](const auto &, StatusReply *reply, Events &events) {
            // Checked before running, so without channels the recorder can never be started and
            // Trigger always has a channel to name.
            if (names.empty())
                return setReply(reply, ErrorNotAllowed, "No channel to record");
            setReply(reply);
            if (running)
                return;
            running = true;
            events.push_back(typed(Event::Started));
            // The recorder may have been stopped and started again while a snapshot was still
            // recording. It is then not ready yet, and finishDue makes it ready once that snapshot
            // is done.
            setTriggerReadyLocked(!recordingLocked(), events);
            host().log("Scope recorder started");
        });
        unary<StopRequest, StatusReply>("Stop", [this](const auto &, StatusReply *reply, Events &events) {
            setReply(reply);
            if (!running)
                return;
            running = false;
            events.push_back(typed(Event::Stopped));
            // Only the readiness goes; a snapshot in progress stays in the list and runs on to its
            // due time.
            setTriggerReadyLocked(false, events);
            host().log("Scope recorder stopped");
        });
        unary<TriggerRequest, StatusReply>("Trigger", [this](const auto &, StatusReply *reply, Events &events) {
            if (!running)
                return setReply(reply, ErrorNotAllowed, "The recorder is not running");
            // While the recorder runs, not being ready means that a snapshot is recording, so the
            // message can say so.
            if (!triggerReady)
                return setReply(reply, ErrorNotAllowed, "A snapshot is being recorded");
            setReply(reply);
            events.push_back(typed(Event::Triggered));

            Stored snapshot;
            // The number only grows, so the id of a deleted snapshot is not given out again.
            ++lastId;
            snapshot.record.set_id("snap-" + std::to_string(lastId));
            snapshot.record.set_name("Snapshot " + std::to_string(lastId));
            // With the defaults and the first channel this reads "Track Channel 1, 2 s before and
            // 3 s after the trigger".
            snapshot.record.set_description(activeLocked().name() + ", " + std::to_string(preTrigger) + " s before and "
                                            + std::to_string(postTrigger) + " s after the trigger");
            snapshot.record.set_datetime(host().nowMs());
            snapshot.record.set_status(Snapshot::SS_Recording);
            // Fixed at the trigger, by the steady clock, so a change of the wall clock or of the
            // post-trigger time does not move it. With a post-trigger time of 0 the snapshot is
            // due at the next check.
            snapshot.due = Clock::now() + std::chrono::seconds(postTrigger);
            // Added at the end, which keeps the list oldest first. The maximum is not applied yet:
            // with 10 kept, an eleventh is held beside them until it finishes.
            stored.push_back(snapshot);

            Event created = typed(Event::SnapshotCreated);
            *created.mutable_snapshot() = snapshot.record;
            events.push_back(created);
            // Last of the events, so a client sees the trigger, then the new snapshot, then the
            // loss of readiness.
            setTriggerReadyLocked(false, events);
            host().log("Scope recorder triggered: " + snapshot.record.id());
        });
    }

    // --- snapshots ----------------------------------------------------------------
    Stored *findLocked(const std::string &id)
    {
        const auto it =
            std::find_if(stored.begin(), stored.end(), [&id](const Stored &s) { return s.record.id() == id; });
        return it == stored.end() ? nullptr : &*it;
    }

    // The snapshot must be an element of stored, since its index comes from its distance to the
    // start of the array. After the call the pointer must not be used.
    void removeLocked(const Stored *snapshot, Events &events)
    {
        // The record is copied into the event before the erase, which destroys or overwrites the
        // element it came from.
        Recorder::Event event = typed(Recorder::Event::SnapshotDeleted);
        *event.mutable_snapshot() = snapshot->record;
        stored.erase(stored.begin() + (snapshot - stored.data()));
        events.push_back(event);
    }

    // Drops the oldest finished snapshots beyond the maximum.
    void pruneLocked(Events &events)
    {
        while (static_cast<int>(stored.size()) > maxSnapshots) {
            // The list is oldest first, so the first finished one found is the oldest.
            const auto oldest = std::find_if(stored.begin(), stored.end(), [](const Stored &s) {
                return s.record.status() == Snapshot::SS_Finished;
            });
            // What is left is still recording and is never dropped. Without this return the loop
            // would not end, as nothing more could be removed.
            if (oldest == stored.end())
                return;
            removeLocked(&*oldest, events);
        }
    }

    // The snapshot's file: a text header and one line per millisecond of the
    // recorded span; nothing for a snapshot without a span.
    std::string contentLocked(const Snapshot &record) const
    {
        // The file is then empty and its download has no chunks.
        if (preTrigger + postTrigger == 0)
            return {};
        std::string text = "# Veltrane NVCU scope recorder snapshot " + record.id() + "\n# " + record.description()
            + "\ntime,strobe1,strobe2,am,rssi,dqm\n";
        // The extra line makes both ends of the span appear: with 2 s before and 3 s after there
        // are 5001 lines, from -2.000 to 3.000. Spans of 200 s and more are cut to 200000 lines,
        // which drops their end.
        const int lines = std::min(1000 * (preTrigger + postTrigger) + 1, 200000);
        char line[160];
        for (int i = 0; i < lines; ++i) {
            // The trigger is at time 0, so lines before it have negative times.
            const double t = i / 1000.0 - preTrigger;
            // fmod keeps the sign of its first argument, so without fabs the phase before the
            // trigger would be negative and the first strobe would stay at 1. At 50 cycles a
            // second, one cycle takes 20 lines.
            const double phase = std::fmod(std::fabs(t) * 50, 1.0);
            std::snprintf(line, sizeof line, "%.3f,%d,%d,%.4f,%.2f,%.3f\n", t, phase < 0.5 ? 1 : 0,
                          std::fmod(phase + 0.25, 1.0) < 0.5 ? 1 : 0, 0.2 * std::sin(2 * Pi * 7 * t),
                          -65 - 3 * active + 2 * std::sin(t), 0.92 + 0.05 * std::sin(0.5 * t));
            text += line;
        }
        return text;
    }

    void finishDue()
    {
        // Filled under the lock and sent after it. An empty list at the end of the loop means that
        // nothing was due.
        Events events;
        {
            std::lock_guard<std::mutex> lock(mutex());
            const Clock::time_point now = Clock::now();
            for (Stored &snapshot : stored) {
                if (snapshot.record.status() != Snapshot::SS_Recording || snapshot.due > now)
                    continue;
                // The size is taken from the data, and the event from the finished record, so the
                // file must be written first and the status set before the copy.
                snapshot.data = contentLocked(snapshot.record);
                snapshot.record.set_size(static_cast<int64_t>(snapshot.data.size()));
                snapshot.record.set_status(Snapshot::SS_Finished);
                Recorder::Event event = typed(Recorder::Event::SnapshotFinished);
                *event.mutable_snapshot() = snapshot.record;
                events.push_back(event);
                host().log("Snapshot " + snapshot.record.id() + " finished");
            }
            if (events.empty())
                return;
            // With the recording done, readiness again follows running. If the recorder was
            // stopped meanwhile, this changes nothing and adds no event.
            setTriggerReadyLocked(running, events);
            // Done after the loop, because removing an element would upset the iteration over
            // stored. The snapshot just finished now counts as finished too, so it is the oldest
            // that goes, not the newest.
            pruneLocked(events);
        }
        // The events hold copies of the records, so the list may change again while they are sent.
        announce(events);
    }

    void installSnapshots()
    {
        using namespace Recorder;
        serverStream<GetSnapshotsRequest, GetSnapshotsReply>(
            "GetSnapshots", [this](const auto &, std::vector<GetSnapshotsReply> *replies) {
                // Lists recordings in progress as well, told apart by their status. The file
                // itself is not part of the record; it is fetched by DownloadSnapshot.
                for (const Stored &snapshot : stored)
                    replies->push_back(snapshot.record);
                return grpc::Status::OK;
            });
        serverStream<DownloadSnapshotRequest, DownloadSnapshotReply>(
            "DownloadSnapshot",
            [this](const DownloadSnapshotRequest &request, std::vector<DownloadSnapshotReply> *replies) {
                const Stored *snapshot = findLocked(request.id());
                // This reply stream reports a refusal as a gRPC status and sends no chunk, whereas
                // DeleteSnapshot puts its refusals in the StatusReply.
                if (!snapshot)
                    return grpc::Status(grpc::StatusCode::NOT_FOUND, "No snapshot " + printable(request.id()));
                if (snapshot->record.status() != Snapshot::SS_Finished)
                    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "The snapshot is still recording");
                // Rounded up, so a last partial chunk is counted: 40000 bytes give 3 chunks, the
                // last of 7232 bytes. An empty file gives 0, and the stream ends with success and
                // no message.
                const size_t total = (snapshot->data.size() + ChunkSize - 1) / ChunkSize;
                for (size_t i = 0; i < total; ++i) {
                    DownloadSnapshotReply chunk;
                    setReply(chunk.mutable_status());
                    chunk.set_id(snapshot->record.id());
                    chunk.set_name(snapshot->record.name());
                    // Chunks count from 1, so the last one has number equal to total.
                    chunk.set_number(static_cast<int64_t>(i + 1));
                    chunk.set_total(static_cast<int64_t>(total));
                    // substr stops at the end of the data, which makes the last chunk shorter
                    // without a special case.
                    chunk.set_data(snapshot->data.substr(i * ChunkSize, ChunkSize));
                    replies->push_back(chunk);
                }
                host().log("Snapshot " + snapshot->record.id() + " downloaded");
                return grpc::Status::OK;
            });
        unary<DeleteSnapshotRequest, StatusReply>(
            "DeleteSnapshot", [this](const DeleteSnapshotRequest &request, StatusReply *reply, Events &events) {
                const Stored *snapshot = findLocked(request.id());
                if (!snapshot)
                    return setReply(reply, ErrorNotFound, "No snapshot " + printable(request.id()));
                // A recording snapshot must stay until finishDue has completed it, since that is
                // what makes the recorder ready for the next trigger.
                if (snapshot->record.status() != Snapshot::SS_Finished)
                    return setReply(reply, ErrorNotAllowed, "The snapshot is still recording");
                // Logged before the removal, while the pointer still refers to this snapshot.
                host().log("Snapshot " + snapshot->record.id() + " deleted");
                removeLocked(snapshot, events);
                setReply(reply);
            });
    }

    std::vector<std::string> names;
    int active = 0;
    int preTrigger = 2;  // seconds
    int postTrigger = 3; // seconds
    int maxSnapshots = 10;
    bool running = false;
    bool triggerReady = false;
    std::vector<Stored> stored; // oldest first
    int lastId = 0;
    SimTicker ticker;
};

} // namespace

std::unique_ptr<SimModule> makeScopeRecorderSim(SimHost &host)
{
    return std::make_unique<ScopeRecorderSim>(host);
}

} // namespace Test
} // namespace Veltrane
