// Search patterns: three patterns kept in memory, one of them active; radius,
// velocity and steps per axis can be set (steps only to a count the pattern
// allows), and each change is announced on the event stream.

#include "simservice.h"

#include "nv-search.pb.h"

#include <algorithm>

namespace Veltrane {
namespace Test {

namespace {

namespace Proto = Norvastile::Proto::Search;

// Answers the client's search calls from a vector filled in the constructor, whose length never
// changes afterwards. install() registers one handler per call, and the base class runs each under
// the module's mutex. A unary handler looks its search up with find(), fills the reply and may
// append events, which the base sends on GetEvents once the lock is released. The three per-axis
// setters differ only in the check and field passed to perAxis(). A refusal travels in the reply's
// status field, while the gRPC call itself still ends with OK.
class SearchSim : public SimService<Proto::Event>
{
public:
    explicit SearchSim(SimHost &host) : SimService(host, "Search")
    {
        // Each pair of numbers is az then el: radius, velocity, steps, then the two lists of
        // allowed steps. Raster thus starts with 6 steps in az and 3 in el. add() compares
        // nothing, so the starting steps have to be picked from the lists by hand.
        add("spiral", "Spiral", "Outward spiral around the centre", 2, 2, 1, 1, 4, 4, {2, 4, 8}, {2, 4, 8});
        add("raster", "Raster", "Back and forth across a box", 3, 1.5, 2, 1, 6, 3, {3, 6, 9, 12}, {3, 6});
        add("box", "Box", "Around the edge of a box", 1, 1, 0.5, 0.5, 1, 1, {1}, {1});
        // Has to be one of the uids added above, or GetActiveSearch would answer that there is no
        // such search.
        active = "spiral";
    }

    void install() override
    {
        serveEvents();
        list<Proto::GetAllSearchesRequest, Proto::Search>(
            "GetAllSearches", [this](const Proto::GetAllSearchesRequest &) { return searches; });
        unary<Proto::GetSearchRequest, Proto::SearchReply>(
            "GetSearch", [this](const Proto::GetSearchRequest &request, Proto::SearchReply *reply, Events &) {
                answer(find(request.uid()), reply);
            });
        unary<Proto::GetActiveSearchRequest, Proto::SearchReply>(
            "GetActiveSearch", [this](const Proto::GetActiveSearchRequest &, Proto::SearchReply *reply, Events &) {
                answer(find(active), reply);
            });
        unary<Proto::SetActiveSearchRequest, StatusReply>(
            "SetActiveSearch",
            [this](const Proto::SetActiveSearchRequest &request, StatusReply *reply, Events &events) {
                const Proto::Search *search = find(request.uid());
                if (!search) {
                    setReply(reply, ErrorNotFound, "No such search");
                    return;
                }
                active = search->uid();
                setReply(reply);
                // Selecting the search that is already active takes this path too, so it succeeds
                // and is announced again.
                events.push_back(event(Proto::Event::ActiveSearchChanged, *search));
                host().log("Active search \"" + printable(search->name()) + "\"");
            });
        perAxis<Proto::SetSearchRadiusRequest>(
            "SetSearchRadius", Proto::Event::SearchRadiusChanged,
            [](const Proto::SetSearchRadiusRequest &q, Proto::Search &s, Axis axis) {
                // NaN makes both comparisons false, so the range test alone would let it through.
                // The bounds are uneven: 0 is refused, 45 is accepted.
                if (!finite({q.radius()}) || q.radius() <= 0 || q.radius() > 45)
                    return std::make_pair(ErrorNotInLimits, std::string("Radius out of range (0 to 45 degrees)"));
                setAxis(s.mutable_radius(), axis, q.radius());
                // The lambda declares no return type, so its returns must all deduce the same
                // pair; a bare string literal in one of them would not compile.
                return std::make_pair(Success, std::string());
            });
        perAxis<Proto::SetSearchVelocityRequest>(
            "SetSearchVelocity", Proto::Event::SearchVelocityChanged,
            [](const Proto::SetSearchVelocityRequest &q, Proto::Search &s, Axis axis) {
                if (!finite({q.velocity()}) || q.velocity() <= 0 || q.velocity() > 10)
                    return std::make_pair(ErrorNotInLimits,
                                          std::string("Velocity out of range (0 to 10 degrees per second)"));
                setAxis(s.mutable_velocity(), axis, q.velocity());
                return std::make_pair(Success, std::string());
            });
        perAxis<Proto::SetSearchStepsRequest>(
            "SetSearchSteps", Proto::Event::SearchStepsChanged,
            [](const Proto::SetSearchStepsRequest &q, Proto::Search &s, Axis axis) {
                // axis is Az or El here, never AllAxes, because perAxis() splits that into two
                // calls.
                const auto &allowed = axis == Az ? s.allowablesteps().az() : s.allowablesteps().el();
                if (std::find(allowed.begin(), allowed.end(), q.steps()) == allowed.end())
                    return std::make_pair(ErrorNotInLimits, std::string("Step count not allowed by this search"));
                setAxis(s.mutable_steps(), axis, q.steps());
                return std::make_pair(Success, std::string());
            });
    }

private:
    void add(const char *uid, const char *name, const char *desc, double radiusAz, double radiusEl,
             double velocityAz, double velocityEl, int stepsAz, int stepsEl, std::vector<int> allowedAz,
             std::vector<int> allowedEl)
    {
        Proto::Search s;
        s.set_uid(uid);
        s.set_name(name);
        s.set_desc(desc);
        s.mutable_version()->set_imajor(1);
        s.mutable_version()->set_candidate(VC_Release);
        s.mutable_radius()->set_az(radiusAz);
        s.mutable_radius()->set_el(radiusEl);
        s.mutable_velocity()->set_az(velocityAz);
        s.mutable_velocity()->set_el(velocityEl);
        s.mutable_steps()->set_az(stepsAz);
        s.mutable_steps()->set_el(stepsEl);
        // Calling the mutable accessor is enough to mark a submessage as present, so clients
        // receive a centre and a position holding default values instead of none.
        s.mutable_center();
        s.mutable_position();
        for (int steps : allowedAz)
            s.mutable_allowablesteps()->add_az(steps);
        for (int steps : allowedEl)
            s.mutable_allowablesteps()->add_el(steps);
        searches.push_back(s);
    }

    // Gives a pointer into searches, or null for an unknown uid. Writing through it changes the
    // stored search, so use it only while the mutex is held.
    Proto::Search *find(const std::string &uid)
    {
        for (Proto::Search &search : searches) {
            if (search.uid() == uid)
                return &search;
        }
        return nullptr;
    }

    // A null search gives a reply with only the status set, so the two lookups can pass on the
    // result of find() unchecked.
    static void answer(const Proto::Search *search, Proto::SearchReply *reply)
    {
        if (!search) {
            setReply(reply->mutable_status(), ErrorNotFound, "No such search");
            return;
        }
        setReply(reply->mutable_status());
        *reply->mutable_search() = *search;
    }

    static void setAxis(CoordHcs *values, Axis axis, double value)
    {
        if (axis == Az)
            values->set_az(value);
        else
            values->set_el(value);
    }

    static Proto::Event event(Proto::Event::Type type, const Proto::Search &search)
    {
        Proto::Event e;
        e.set_type(type);
        *e.mutable_search() = search;
        return e;
    }

    // A per-axis setter of one search (both axes for AllAxes); apply gives a
    // refusal code and text, or Success.
    template <class Request, class Apply>
    void perAxis(const char *method, Proto::Event::Type type, Apply apply)
    {
        // The handler outlives this call and therefore captures copies. For method that copies
        // only the pointer, so pass a string literal.
        unary<Request, StatusReply>(method, [this, method, type, apply](const Request &request, StatusReply *reply,
                                                                        Events &events) {
            Proto::Search *search = find(request.uid());
            if (!search) {
                setReply(reply, ErrorNotFound, "No such search");
                return;
            }
            std::vector<Axis> which;
            // AllAxes fills the list with Az, then El, so when both would be refused the client
            // gets the text for Az. A value matching no axis leaves the list empty.
            if (request.axis() == Az || request.axis() == AllAxes)
                which.push_back(Az);
            if (request.axis() == El || request.axis() == AllAxes)
                which.push_back(El);
            if (which.empty()) {
                setReply(reply, ErrorInvalidArg, "Invalid axis");
                return;
            }
            // Both axes are tried on a copy, and the stored search is replaced only when neither
            // is refused. Setting 9 steps on AllAxes for raster passes for az (3, 6, 9, 12) but
            // fails for el (3, 6); the copy is dropped and az keeps its old count.
            Proto::Search changed = *search;
            for (Axis axis : which) {
                const auto refusal = apply(request, changed, axis);
                if (refusal.first != Success) {
                    setReply(reply, refusal.first, refusal.second);
                    return;
                }
            }
            *search = changed;
            setReply(reply);
            events.push_back(event(type, *search));
            host().log(std::string(method) + " on \"" + printable(search->name()) + "\"");
        });
    }

    // Under mutex().
    std::vector<Proto::Search> searches;
    // Holds a uid that is looked up again on each use, not a pointer or an index.
    std::string active;
};

} // namespace

// The module keeps a reference to host, so host must outlive it. No call is served until install()
// has run.
std::unique_ptr<SimModule> makeSearchSim(SimHost &host)
{
    return std::make_unique<SearchSim>(host);
}

} // namespace Test
} // namespace Veltrane
