#include "settings/locationpanel.h"

#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include <QDoubleSpinBox>

namespace Veltrane {

namespace SystemProto = Norvastile::Proto::System;

namespace {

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
    // A failed read leaves the editors as they are.
    if (system->getLocation(location))
        return;
    m_latitude->setValue(location.lat());
    m_longitude->setValue(location.lon());
    m_altitude->setValue(location.alt());
}

void LocationPanel::onApply()
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;

    ApplyReport<SystemProto::ConfigItem> report(
        this, QStringLiteral("Failed to set location. The following errors occurred: <br>"));
    // The marks stay: once edited, every Apply sends the whole location.
    if (report.isMarked(m_latitude) || report.isMarked(m_longitude) || report.isMarked(m_altitude)) {
        CoordGps location;
        location.set_lat(m_latitude->value());
        location.set_lon(m_longitude->value());
        location.set_alt(m_altitude->value());
        report.addStatus(QString(), system->setLocation(location));
        report.addStatus(ApplyReportBase::saveFailedPrefix(), system->saveConfiguration({SystemProto::CI_Location}));
    }
    report.finish();
}

} // namespace Veltrane
