/*
 * Shows six read-only positions and stores the current raw encoder position as the stow position.
 * Values arrive by two paths: StatusFields fills the display and encoder boxes from the status, on
 * change signals and in load(), while the stow boxes are filled from MotionClientService, by a
 * read in load() and by its change signal. onApply() takes the encoder values from the form state,
 * not from the boxes, sends them and then saves the configuration. The Box values index m_boxes
 * throughout.
 */
#include "settings/stowhardwarepanel.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/statusmodel.h"
#include "widgets/statusfields.h"

#include "nv-status.pb.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;
namespace StatusProto = Norvastile::Proto::Status;

namespace {

// The order matters: the constructor gives even indexes the azimuth range and odd ones the
// elevation range, and positionBox() exposes the same numbers. StowAz is 4 and so an azimuth box,
// StowEl is 5 and so an elevation box. New entries must keep the pairs.
enum Box { DisplayAz, DisplayEl, EncoderAz, EncoderEl, StowAz, StowEl };

// The box is made without a parent; it gets one when group() adds it to a layout that is installed
// on a group box.
QDoubleSpinBox *makePositionBox(bool azimuth)
{
    auto *box = new QDoubleSpinBox;
    box->setReadOnly(true);
    box->setDecimals(3);
    box->setSuffix(QStringLiteral(" °"));
    // The range limits only what is shown: an elevation of -31.5 would appear as -30.000.
    if (azimuth)
        box->setRange(-720.0, 720.0);
    else
        box->setRange(-30.0, 210.0);
    box->setProperty("control", "form");
    box->setProperty("align", "right");
    return box;
}

// Hands the new layout back through grid so that the caller can add to it. Rows 0 and 1 are taken
// by the two editors, so the first free row is 2. Each call overwrites the caller's pointer.
QGroupBox *group(const QString &title, QDoubleSpinBox *az, QDoubleSpinBox *el, QGridLayout *&grid)
{
    auto *box = new QGroupBox(title);
    grid = new QGridLayout(box);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (auto *editor : {az, el}) {
        auto *label = new QLabel(editor == az ? QStringLiteral("Azimuth:") : QStringLiteral("Elevation:"));
        label->setProperty("control", "form");
        label->setProperty("align", "left");
        grid->addWidget(label, row, 0);
        grid->addWidget(editor, row, 1);
        ++row;
    }
    return box;
}

} // namespace

StowHardwarePanel::StowHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_set(new QPushButton(QStringLiteral("Set as Stow Position")))
{
    for (int i = 0; i < 6; ++i)
        m_boxes[i] = makePositionBox(i % 2 == 0);
    // The first four follow the status; the stow position is read.
    m_boxes[DisplayAz]->setObjectName(QStringLiteral("displayAzimuth"));
    m_boxes[DisplayEl]->setObjectName(QStringLiteral("displayElevation"));
    m_boxes[EncoderAz]->setObjectName(QStringLiteral("encoderAzimuth"));
    m_boxes[EncoderEl]->setObjectName(QStringLiteral("encoderElevation"));
    m_boxes[StowAz]->setObjectName(QStringLiteral("stowAzimuth"));
    m_boxes[StowEl]->setObjectName(QStringLiteral("stowElevation"));

    const bool factory = gate({Norvastile::Proto::Auth::USER_ROLE_FACTORY},
                              QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or "
                                             "change stow settings.</font></b>"));
    QGridLayout *grid = nullptr;
    addWideRow(group(QStringLiteral("Display Position (Offsets Applied)"), m_boxes[DisplayAz], m_boxes[DisplayEl], grid));
    // The group is kept in a variable because its grid still gets the button row. That must happen
    // before the next group() call, which points grid at another layout.
    QGroupBox *encoder = group(QStringLiteral("Raw Encoder Position"), m_boxes[EncoderAz], m_boxes[EncoderEl], grid);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(m_set);
    // Row 2 lies below the two editors, and the span of two columns lets the spacer push the
    // button to the right edge.
    grid->addLayout(buttonRow, 2, 0, 1, 2);
    addWideRow(encoder);
    addWideRow(group(QStringLiteral("Stow Position (Raw Encoder)"), m_boxes[StowAz], m_boxes[StowEl], grid));
    finishForm(false);

    m_set->setProperty("style", "primary");
    m_set->setVisible(factory);
    m_set->setEnabled(factory);
    connect(m_set, &QPushButton::clicked, this, &StowHardwarePanel::onApply);

    // The live positions: none while no status is known, and the button
    // only with a raw encoder position the controller gave.
    const auto actual = [](Axis axis) {
        // The axis is captured by value because m_fields keeps the getter and uses it long after
        // this lambda's call has returned.
        return [axis](const StatusProto::Status &s) { return s.axis(axis).positionactual(); };
    };
    const auto raw = [](Axis axis) {
        return [axis](const StatusProto::Status &s) { return s.axis(axis).positionencoder(); };
    };
    m_fields = new StatusFields(m_appData, state(), this);
    m_fields->add(m_boxes[DisplayAz], actual(Az));
    m_fields->add(m_boxes[DisplayEl], actual(El));
    m_fields->add(m_boxes[EncoderAz], raw(Az));
    m_fields->add(m_boxes[EncoderEl], raw(El));
    // Ties the button to both raw readings; mayEdit() and onApply() ask for the outcome through
    // allows().
    m_fields->addCommand(m_set, {raw(Az), raw(El)}, QStringLiteral("raw encoder position"));

    if (const auto model = m_appData->statusModel()) {
        connect(model.data(), &StatusModel::positionActualChanged, this,
                &StowHardwarePanel::onPositionActualChanged);
        connect(model.data(), &StatusModel::positionEncoderChanged, this,
                &StowHardwarePanel::onPositionEncoderChanged);
    }
    // Emitted on the completion-queue thread.
    connectWhileStreamsRun(m_events, m_appData.data(), this, [this](StreamGate &events) {
        // The service is looked up when this callback runs instead of being captured once, and
        // without one nothing is connected.
        if (const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId()))
            events.connect(service.data(), &MotionClientService::stowPositionChanged, this,
                           &StowHardwarePanel::onStowPositionChanged);
    });
}

StowHardwarePanel::~StowHardwarePanel() = default;

// The status's value of the axis (position is that value).
void StowHardwarePanel::onPositionActualChanged(Axis axis, double)
{
    // Other axes have no box here and are ignored. Az selects DisplayAz, and El selects DisplayEl.
    if (axis == Az || axis == El)
        m_fields->load(m_boxes[axis == Az ? DisplayAz : DisplayEl]);
}

void StowHardwarePanel::onPositionEncoderChanged(Axis axis, double)
{
    if (axis == Az || axis == El)
        m_fields->load(m_boxes[axis == Az ? EncoderAz : EncoderEl]);
}

// Serves both the service's signal and load(), so a stow position takes the same way into the form
// state whether it was announced or read.
void StowHardwarePanel::onStowPositionChanged(double az, double el)
{
    state()->load(m_boxes[StowAz], az);
    state()->load(m_boxes[StowEl], el);
}

// m_fields is null until late in the constructor, and a call made from the constructor's body
// already reaches this override. The null check makes the button count as not editable until then.
bool StowHardwarePanel::mayEdit(const QWidget *widget) const
{
    // The positions are shown to every role; the button is the factory's.
    if (widget == m_set)
        return isEditable() && m_fields && m_fields->allows(widget);
    return true;
}

void StowHardwarePanel::load()
{
    // Comes before the service lookup so that the status positions are refreshed even when there
    // is no motion service.
    m_fields->load();
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    double az = 0.0;
    double el = 0.0;
    // One call reads both axes, so its result is recorded for both boxes. On failure the zeros
    // above are not shown, since 0.0 would look like a real position.
    if (state()->record({m_boxes[StowAz], m_boxes[StowEl]}, service->getStowPosition(az, el)))
        onStowPositionChanged(az, el);
}

void StowHardwarePanel::onApply()
{
    const auto service = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!service)
        return;
    // The raw encoder position as the controller gave it, unclamped and
    // unrounded; none while it is not known.
    QDoubleSpinBox *const az = m_boxes[EncoderAz];
    QDoubleSpinBox *const el = m_boxes[EncoderEl];
    // An encoder value of 123.45678 is shown as 123.457, but it is the full value that must be
    // sent, hence the form state and not the box's value().
    const std::optional<double> azValue = state()->value(az);
    const std::optional<double> elValue = state()->value(el);
    // Being a public slot, this can be called without the button, so the button's condition is
    // tested again here.
    if (!m_fields->allows(m_set) || !azValue || !elValue)
        return;
    ApplyReport<Motion::ConfigItem> report(this, QStringLiteral("set stow position"));
    const Core::Status set = service->setStowPosition(*azValue, *elValue);
    report.addStatus(QStringLiteral("Stow Position -"), set);
    // A Core::Status that tests true is a failure. Saving is tried only after the position was
    // accepted; otherwise the report carries the first failure alone.
    if (!set)
        report.addStatus(ApplyReportBase::saveFailedPrefix(),
                         service->saveConfiguration({Motion::CI_StowPosition}, AllAxes));
    report.finish();
}

} // namespace Veltrane
