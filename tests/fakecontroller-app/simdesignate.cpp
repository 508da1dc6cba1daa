// Designates: a list kept in memory, created, updated and removed by the
// client and announced on the event stream. The look direction is worked
// out from the simulated site; the "Sun" designate follows the sun.

#include "simservice.h"

#include "math/nav.h"
#include "math/suntracker.h"

#include "nv-designate.pb.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace Veltrane {
namespace Test {

namespace {

namespace Proto = Norvastile::Proto::Designate;

// Where the simulated antenna stands.
constexpr nav_gps_s Site{52.0116, 4.3571, 12.0};
// How often the sun's look is announced.
constexpr auto SunPeriod = std::chrono::seconds(10);

void setLook(Proto::Designate &des, double az, double el, double range)
{
    des.mutable_look()->set_az(az);
    des.mutable_look()->set_el(el);
    des.mutable_look()->set_range(range);
}

void setLook(Proto::Designate &des, const nav_rae_s &rae)
{
    setLook(des, rae.azimuth, rae.elevation, rae.range);
}

void sunLook(Proto::Designate &des)
{
    const std::time_t now = std::time(nullptr);
    // A local buffer, since this runs on the ticker as well as in the constructor and std::gmtime
    // would share a static one.
    std::tm utc{};
    gmtime_r(&now, &utc);
    Common::SunTracker sun;
    // tm_year counts from 1900 and tm_mon from 0, so January becomes 1.
    sun.setDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    sun.setTime(utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
    sun.setLocation(Site.latitude, Site.longitude, Site.altitude);
    sun.calculate();
    // Only the direction is worked out, so the range is set to 0.
    setLook(des, sun.az(), sun.el(), 0);
}

// Why the coordinates cannot be taken; empty when they can.
std::string coordinateRefusal(const Proto::Designate &des)
{
    switch (des.coords_case()) {
    case Proto::Designate::kHcs: {
        const CoordHcs &c = des.hcs();
        // The finite() test is needed because NaN compares false and would pass the range tests.
        // The azimuth has no bounds of its own: 370 is accepted, while an elevation of 90.5 is
        // not.
        if (!finite({c.az(), c.el(), c.range()}) || c.el() < -90 || c.el() > 90 || c.range() < 0)
            return "Azimuth, elevation or range out of range";
        return {};
    }
    case Proto::Designate::kGps: {
        const CoordGps &c = des.gps();
        if (!finite({c.lat(), c.lon(), c.alt()}) || c.lat() < -90 || c.lat() > 90 || c.lon() < -180
            || c.lon() > 180)
            return "Latitude or longitude out of range";
        return {};
    }
    case Proto::Designate::kEcef: {
        // All zeros is the centre of the Earth, and also what a message holds whose fields were
        // never set.
        const CoordEcef &c = des.ecef();
        if (!finite({c.x(), c.y(), c.z()}) || (c.x() == 0 && c.y() == 0 && c.z() == 0))
            return "Invalid ECEF position";
        return {};
    }
    // Also keeps clients from storing a designate without coordinates, which update() and remove()
    // would take for a system one and refuse to touch.
    default:
        return "A designate needs coordinates";
    }
}

// The look from the site; kept as it is for a designate without coordinates.
void updateLook(Proto::Designate &des)
{
    // Horizontal coordinates are already a look from the site and are copied; the other two are
    // converted relative to Site.
    switch (des.coords_case()) {
    case Proto::Designate::kHcs:
        setLook(des, des.hcs().az(), des.hcs().el(), des.hcs().range());
        break;
    case Proto::Designate::kGps:
        setLook(des, nav_gps_to_rae({des.gps().lat(), des.gps().lon(), des.gps().alt()}, Site));
        break;
    case Proto::Designate::kEcef:
        setLook(des, nav_ecef_to_rae({des.ecef().x(), des.ecef().y(), des.ecef().z()}, Site));
        break;
    default:
        break;
    }
}

Proto::Event event(Proto::Event::Type type, const Proto::Designate &des)
{
    // The event holds its own copy, so it stays valid when the designate is later changed or
    // erased.
    Proto::Event e;
    e.set_type(type);
    *e.mutable_designate() = des;
    return e;
}

// Keeps the designates in a vector whose access is guarded by mutex(). The kind of coordinates
// doubles as a marker: a designate with none is a system one that clients can neither change nor
// remove. Handlers put what they changed into the Events list they are given, while followSun()
// announces its own events.
class DesignateSim : public SimService<Proto::Event>
{
public:
    explicit DesignateSim(SimHost &host) : SimService(host, "Designate")
    {
        // Setting the elevation alone also selects horizontal coordinates in the message; azimuth
        // and range stay 0.
        add("Zenith", "Straight up", [](Proto::Designate &d) { d.mutable_hcs()->set_el(90); });
        add("Boresight Tower", "Collimation tower, 1.4 km", [](Proto::Designate &d) {
            d.mutable_gps()->set_lat(52.0215);
            d.mutable_gps()->set_lon(4.3681);
            d.mutable_gps()->set_alt(95);
        });
        // Measured from the centre of the Earth: z = 0 puts it over the equator, and atan(13873 /
        // 39781) is about 19.2 degrees east.
        add("GEO 19.2E", "Geostationary slot", [](Proto::Designate &d) {
            d.mutable_ecef()->set_x(39781e3);
            d.mutable_ecef()->set_y(13873e3);
            d.mutable_ecef()->set_z(0);
        });
        // Fills only the look and leaves the coordinates unset, which makes this a system
        // designate and lets updateLook() keep the sun's direction.
        add("Sun", "Follows the sun", [](Proto::Designate &d) { sunLook(d); });
    }

    // Stops the ticks while the members they use still exist. During destruction the virtual call
    // resolves to this class, so the override below is the one that runs.
    ~DesignateSim() override { stop(); }

    void install() override
    {
        serveEvents();
        // The lambda returns the vector by value, so the reply is built from a copy.
        list<Proto::GetDesignatesRequest, Proto::Designate>(
            "GetDesignates", [this](const Proto::GetDesignatesRequest &) { return designates; });
        // The list lives in memory and nothing is read again; the event carries an empty
        // designate, as it concerns no single one.
        unary<Proto::ReloadRequest, StatusReply>(
            "Reload", [](const Proto::ReloadRequest &, StatusReply *reply, Events &events) {
                setReply(reply);
                events.push_back(event(Proto::Event::DesignatesReloaded, Proto::Designate()));
            });
        unary<Proto::Designate, Proto::CreateReply>(
            "Create", [this](const Proto::Designate &request, Proto::CreateReply *reply, Events &events) {
                create(request, reply, events);
            });
        unary<Proto::Designate, StatusReply>(
            "Update", [this](const Proto::Designate &request, StatusReply *reply, Events &events) {
                update(request, reply, events);
            });
        unary<Proto::Designate, StatusReply>(
            "Remove", [this](const Proto::Designate &request, StatusReply *reply, Events &events) {
                remove(request, reply, events);
            });
    }

    void start() override
    {
        ticker.start(SunPeriod, [this] { followSun(); });
    }

    void stop() override { ticker.stop(); }

private:
    template <class Fill>
    void add(const char *name, const char *desc, Fill fill)
    {
        Proto::Designate des;
        des.set_guid(newGuid());
        des.set_name(name);
        des.set_desc(desc);
        // Before updateLook(), which works from the coordinates that fill sets.
        fill(des);
        updateLook(des);
        designates.push_back(des);
    }

    std::string newGuid()
    {
        char text[40];
        // The text has 38 characters and the NUL fits in the 40 bytes while the counter has at
        // most 12 digits. The counter only goes up, so the guid of a removed designate is not
        // given out again.
        std::snprintf(text, sizeof text, "{5EED0000-0000-4000-8000-%012d}", ++lastGuid);
        return text;
    }

    // The pointer leads into the vector: adding or erasing a designate invalidates it, so use it
    // under the same lock and not after such a change.
    Proto::Designate *find(const std::string &guid)
    {
        for (Proto::Designate &des : designates) {
            if (des.guid() == guid)
                return &des;
        }
        return nullptr;
    }

    bool nameTaken(const std::string &name, const std::string &exceptGuid) const
    {
        for (const Proto::Designate &des : designates) {
            // Passing over exceptGuid lets an update keep the designate's own name. The comparison
            // is exact, so "sun" and "Sun" are different names.
            if (des.name() == name && des.guid() != exceptGuid)
                return true;
        }
        return false;
    }

    // Why the designate cannot be stored as it is; empty when it can.
    StatusCode check(const Proto::Designate &des, const std::string &guid, std::string &why) const
    {
        if (des.name().empty()) {
            why = "A designate needs a name";
            return ErrorInvalidArg;
        }
        if (nameTaken(des.name(), guid)) {
            why = "A designate named \"" + printable(des.name()) + "\" exists";
            return ErrorAlreadyExists;
        }
        // Also clears why when the coordinates are fine, and the result is derived from that.
        why = coordinateRefusal(des);
        return why.empty() ? Success : ErrorInvalidArg;
    }

    void create(const Proto::Designate &request, Proto::CreateReply *reply, Events &events)
    {
        std::string why;
        const StatusCode code = check(request, std::string(), why);
        if (code != Success) {
            setReply(reply->mutable_status(), code, why);
            return;
        }
        Proto::Designate des = request;
        // Replaces whatever guid the request carried; updateLook() likewise overwrites its look,
        // so both are decided here and not by the client.
        des.set_guid(newGuid());
        updateLook(des);
        designates.push_back(des);
        // The reply returns the stored designate, from which the client learns the new guid and
        // the look.
        setReply(reply->mutable_status());
        *reply->mutable_designate() = des;
        events.push_back(event(Proto::Event::DesignateCreated, des));
        host().log("Designate \"" + printable(des.name()) + "\" created");
    }

    void update(const Proto::Designate &request, StatusReply *reply, Events &events)
    {
        Proto::Designate *des = find(request.guid());
        if (!des) {
            setReply(reply, ErrorNotFound, "No such designate");
            return;
        }
        // Tests the stored designate and not the request: coordinates sent for the "Sun" would
        // otherwise turn it into an ordinary one, and followSun() would no longer update it.
        if (des->coords_case() == Proto::Designate::COORDS_NOT_SET) {
            setReply(reply, ErrorNotAllowed, "System designates cannot be changed");
            return;
        }
        std::string why;
        const StatusCode code = check(request, request.guid(), why);
        if (code != Success) {
            setReply(reply, code, why);
            return;
        }
        *des = request;
        // The request has replaced the whole designate, including its look, so the look is worked
        // out again from the new coordinates. The guid is unchanged, as find() matched on it.
        updateLook(*des);
        setReply(reply);
        events.push_back(event(Proto::Event::DesignateUpdated, *des));
        host().log("Designate \"" + printable(des->name()) + "\" updated");
    }

    void remove(const Proto::Designate &request, StatusReply *reply, Events &events)
    {
        Proto::Designate *des = find(request.guid());
        if (!des) {
            setReply(reply, ErrorNotFound, "No such designate");
            return;
        }
        if (des->coords_case() == Proto::Designate::COORDS_NOT_SET) {
            setReply(reply, ErrorNotAllowed, "System designates cannot be removed");
            return;
        }
        // Event and log come before the erase, after which des no longer points at this designate.
        events.push_back(event(Proto::Event::DesignateRemoved, *des));
        host().log("Designate \"" + printable(des->name()) + "\" removed");
        // The vector is contiguous, so the distance from data() is the index.
        designates.erase(designates.begin() + (des - designates.data()));
        setReply(reply);
    }

    void followSun()
    {
        // Filled under the lock but announced after its release, so that the mutex is not held
        // while the event goes out.
        Events events;
        {
            std::lock_guard<std::mutex> lock(mutex());
            for (Proto::Designate &des : designates) {
                // Matches only the built-in entry: check() refuses designates without coordinates,
                // so a client cannot add another that fits.
                if (des.coords_case() == Proto::Designate::COORDS_NOT_SET && des.name() == "Sun") {
                    sunLook(des);
                    events.push_back(event(Proto::Event::DesignteLookChanged, des));
                }
            }
        }
        announce(events);
    }

    // Under mutex().
    std::vector<Proto::Designate> designates;
    int lastGuid = 0;
    // Last, so that it stops before the rest goes.
    SimTicker ticker;
};

} // namespace

std::unique_ptr<SimModule> makeDesignateSim(SimHost &host)
{
    return std::make_unique<DesignateSim>(host);
}

} // namespace Test
} // namespace Veltrane
