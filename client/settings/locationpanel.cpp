/*
 * Shows the controller's position and writes it back as a whole. load() fetches one CoordGps and
 * spreads it over three spin boxes. onApply() reads the boxes through an ApplyReport, which tells
 * the edited ones as marked and those without a value as unread, and sends one CoordGps followed
 * by a save. Without a SystemClientService both return with nothing done.
 */
#include "settings/locationpanel.h"

#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include <QDoubleSpinBox>

namespace Veltrane {

namespace SystemProto = Norvastile::Proto::System;

namespace {

// The range is symmetric, so one limit serves south and west as well as heights below zero.
QDoubleSpinBox *coordinateSpinBox(QWidget *parent, double limit, int decimals, const QString &suffix)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(decimals);
    spin->setRange(-limit, limit);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

LocationPanel::LocationPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    gate(missionRoles(),
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change location "
                        "settings.</font></b>"));
    // Six decimals of a degree are about 0.11 m on the ground in latitude.
    m_latitude = coordinateSpinBox(this, 90, 6, QStringLiteral(" °"));
    m_longitude = coordinateSpinBox(this, 180, 6, QStringLiteral(" °"));
    m_altitude = coordinateSpinBox(this, 1000000, 3, QStringLiteral(" m"));
    addField(QStringLiteral("Latitude:"), m_latitude);
    addField(QStringLiteral("Longitude:"), m_longitude);
    addField(QStringLiteral("Altitude:"), m_altitude);
    track(m_latitude);
    track(m_longitude);
    track(m_altitude);
    finishForm();
}

LocationPanel::~LocationPanel() = default;

void LocationPanel::load()
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    CoordGps location;
    FormState *form = state();
    // One answer covers all three editors; if the read failed, none of them is loaded.
    if (!form->record({m_latitude, m_longitude, m_altitude}, system->getLocation(location)))
        return;
    form->load(m_latitude, location.lat());
    form->load(m_longitude, location.lon());
    form->load(m_altitude, location.alt());
}

void LocationPanel::onApply()
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;

    ApplyReport<SystemProto::ConfigItem> report(this, QStringLiteral("set location"));
    // Once edited, every Apply sends the whole location, while all of it
    // holds a value (a value the controller did not give is typed first).
    // Taken, the marks go, so that the next read shows the controller's
    // location again; refused, the operator's values stay, marked.
    const bool marked = report.isMarked(m_latitude) || report.isMarked(m_longitude) || report.isMarked(m_altitude);
    // Stays true for the panel's life: edit and apply the latitude once, and a second Apply with
    // no marks sends all three values again.
    m_edited = m_edited || marked;
    const bool complete = !report.isAnyUnread({m_latitude, m_longitude, m_altitude});
    // With the latitude edited and the longitude unread, the Apply is refused and nothing is sent.
    if (marked && !complete)
        report.refuseMissing(QStringLiteral("Location -"), {m_latitude, m_longitude, m_altitude});
    if (m_edited && complete) {
        report.clearMarks();
        CoordGps location;
        // complete guarantees a value behind each of these dereferences.
        location.set_lat(*report.valueOf(m_latitude));
        location.set_lon(*report.valueOf(m_longitude));
        location.set_alt(*report.valueOf(m_altitude));
        report.addStatus(QString(), system->setLocation(location));
        report.addStatus(ApplyReportBase::saveFailedPrefix(), system->saveConfiguration({SystemProto::CI_Location}));
    }
    report.finish();
}

} // namespace Veltrane
