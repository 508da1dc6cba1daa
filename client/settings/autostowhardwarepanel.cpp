/*
 * Shows and changes the controller's automatic stow settings through MotionClientService. The
 * constructor tracks the editors in the base class's form state, and load() records there how the
 * read of each value went. onApply() hands the editors and their setters to an ApplyReport, then
 * asks it to save what changed and to finish. Both look the service up afresh and return silently
 * when there is none.
 */
#include "settings/autostowhardwarepanel.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;

AutoStowHardwarePanel::AutoStowHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_enable(new SwitchButton(QStringLiteral("Installed"), QStringLiteral("Not Installed")))
    , m_positionError(new QDoubleSpinBox)
    , m_pinTimeout(new QSpinBox)
{
    // Decimals come before the range: a QDoubleSpinBox rounds its bounds to the decimals in force,
    // and with Qt's default of two the minimum of 0.025 would lose its third digit.
    m_positionError->setDecimals(3);
    m_positionError->setRange(0.025, 0.5);
    m_positionError->setSuffix(QStringLiteral(" °"));
    m_pinTimeout->setRange(3000, 30000);
    m_pinTimeout->setSuffix(QStringLiteral(" msecs"));

    gate({Norvastile::Proto::Auth::USER_ROLE_FACTORY},
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change stow "
                        "settings.</font></b>"));
    addField(QStringLiteral("Auto Stow Enable"), m_enable);
    addField(QStringLiteral("Auto Stow Position Error"), m_positionError);
    addField(QStringLiteral("Auto Stow Pin Timeout"), m_pinTimeout);
    track(m_enable);
    track(m_positionError);
    track(m_pinTimeout);
    finishForm();
}

AutoStowHardwarePanel::~AutoStowHardwarePanel() = default;

void AutoStowHardwarePanel::load()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    FormState *form = state();
    bool installed = false;
    double error = 0.0;
    int timeout = 0;
    const bool installedRead = form->read(m_enable, installed, [&](bool &v) { return service->getAutoStowEnable(v); });
    const bool errorRead =
        form->read(m_positionError, error, [&](double &v) { return service->getAutoStowPositionError(v); });
    const bool timeoutRead =
        form->read(m_pinTimeout, timeout, [&](int &v) { return service->getAutoStowPinTimeout(v); });
    // A value is shown only after its own read succeeded, so the starting false or zero never
    // passes for the controller's. After a failed timeout read, for example, 0 is not loaded into
    // an editor whose minimum is 3000.
    if (installedRead)
        form->load(m_enable, installed);
    if (errorRead)
        form->load(m_positionError, error);
    if (timeoutRead)
        form->load(m_pinTimeout, timeout);
}

void AutoStowHardwarePanel::onApply()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    ApplyReport<Motion::ConfigItem> report(this, QStringLiteral("set autp stow settings"));
    report.set(m_enable, QStringLiteral("Auto Stow Enable -"), Motion::CI_AutoStowEnable,
               [&] { return service->setAutoStowEnable(m_enable->isChecked()); });
    report.set(m_positionError, QStringLiteral("Auto Stow Position Error -"), Motion::CI_AutoStowPositionError,
               [&](double value) { return service->setAutoStowPositionError(value); });
    report.set(m_pinTimeout, QStringLiteral("Auto Stow Pin Timeout -"), Motion::CI_AutoStowPinTimeout,
               [&] { return service->setAutoStowPinTimeout(m_pinTimeout->value()); });
    // The save names AllAxes because these settings are not kept per axis: none of the three
    // setters takes one.
    report.saveChanged(
        [&](const QVector<Motion::ConfigItem> &ids) { return service->saveConfiguration(ids, AllAxes); });
    report.finish();
}

} // namespace Veltrane
