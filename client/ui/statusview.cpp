/*
 * Draws a board of lamps, fault codes and readings from the status and dehydrator models, and
 * sends the command to clear faults. Tables pair a caption with the message getter that gives a
 * first value and the model signal that reports later ones; the constructor walks them to build
 * and connect the widgets. The private class then decides whether a value may be shown at all: the
 * controller's status must be held, and for the dehydrator its own read must have succeeded too.
 * When either condition may have changed, showStatusKnown and showDehydratorKnown redraw their
 * parts, blanking what is unknown.
 */
#include "ui/statusview.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/dehydratormodel.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/formstate.h"
#include "widgets/repolish.h"
#include "widgets/unreadmark.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QVariant>
#include <QVBoxLayout>

#include <array>

namespace Veltrane {

namespace StatusProto = Norvastile::Proto::Status;
namespace DehydratorProto = Norvastile::Proto::Dehydrator;

namespace {

// One lamp of the System column. field reads its first state from a status message, and changed is
// the model signal that sets it afterwards; both must mean the same flag, or the lamp would start
// right and then follow another.
struct SystemLamp
{
    const char *caption;
    const char *type;
    bool (StatusProto::Status::*field)() const;
    void (StatusModel::*changed)(bool);
};

// Table order is the order on screen, top to bottom. The type string goes unchanged into the
// lamp's "type" property; no code here acts on it.
const SystemLamp SystemLamps[] = {
    {"Safety Controller", "passfail", &StatusProto::Status::safetycontrollerokay,
     &StatusModel::safetyControllerOkayChanged},
    {"Feed Controller", "passfail", &StatusProto::Status::feedcontrollerokay,
     &StatusModel::feedControllerOkayChanged},
    {"System Okay", "passfail", &StatusProto::Status::systemokay, &StatusModel::systemOkayChanged},
    {"Auto Stow Enabled", "pass", &StatusProto::Status::autostowenabled,
     &StatusModel::autoStowEnabledChanged},
    {"EtherCAT Enabled", "passfail", &StatusProto::Status::ethercatenabled,
     &StatusModel::ethercatEnabledChanged},
    {"Man On Platform", "fail", &StatusProto::Status::manonplatform, &StatusModel::manOnPlatformChanged},
    {"Run Switch", "passfail", &StatusProto::Status::runswitch, &StatusModel::runSwitchChanged},
    {"Shorting Plug", "passfail", &StatusProto::Status::shortingpluginstalled,
     &StatusModel::shortingPlugChanged},
    {"Stow Pin in Holder", "passfail", &StatusProto::Status::stowpininholder,
     &StatusModel::stowPinInHolderChanged},
    {"Servo Box Closed", "passfail", &StatusProto::Status::servoboxclosed,
     &StatusModel::servoBoxClosedChanged},
    {"External Interlocks", "passfail", &StatusProto::Status::externalinterlocks,
     &StatusModel::externalInterlocksChanged},
    {"Time Syncrhonized", "passfail", &StatusProto::Status::timesynchronized,
     &StatusModel::timeSynchronizedChanged},
    {"Time Valid", "passfail", &StatusProto::Status::timevalid, &StatusModel::timeValidChanged},
};

// A lamp that both axis columns have. Its signal carries the axis, so the two lamps made from one
// row listen to the same signal and each must pick out its own axis.
struct AxisLamp
{
    const char *elevation;
    const char *azimuth;
    const char *type;
    bool (StatusProto::AxisStatus::*field)() const;
    void (StatusModel::*changed)(Axis, bool);
};

// The captions differ only for the limits: the minimum is Down in elevation and CCW in azimuth,
// the maximum Up and CW.
const AxisLamp AxisLamps[] = {
    {"Servo Okay", "Servo Okay", "passfail", &StatusProto::AxisStatus::servookay,
     &StatusModel::servoOkayChanged},
    {"Servo Ready", "Servo Ready", "pass", &StatusProto::AxisStatus::servoready,
     &StatusModel::servoReadyChanged},
    {"Servo Power Enabled", "Servo Power Enabled", "pass", &StatusProto::AxisStatus::servopowerenabled,
     &StatusModel::servoPowerEnabledChanged},
    {"Servo Hardware Enabled", "Servo Hardware Enabled", "pass",
     &StatusProto::AxisStatus::servohardwareenabled, &StatusModel::servoHardwareEnabledChanged},
    {"Safe Torque", "Safe Torque", "pass", &StatusProto::AxisStatus::safetorqueon,
     &StatusModel::safeTorqueOnChanged},
    {"Soft Down Limit", "Soft CCW Limit", "warn", &StatusProto::AxisStatus::softlimitmin,
     &StatusModel::softLimitMinChanged},
    {"Soft Up Limit", "Soft CW Limit", "warn", &StatusProto::AxisStatus::softlimitmax,
     &StatusModel::softLimitMaxChanged},
    {"Hard Down Limit", "Hard CCW Limit", "fail", &StatusProto::AxisStatus::hardlimitmin,
     &StatusModel::hardLimitMinChanged},
    {"Hard Up Limit", "Hard CW Limit", "fail", &StatusProto::AxisStatus::hardlimitmax,
     &StatusModel::hardLimitMaxChanged},
};

// Like SystemLamp, but field is used again after construction: showDehydratorKnown reads the
// lamp's state through it at each redraw.
struct DehydratorLamp
{
    const char *caption;
    const char *type;
    bool (DehydratorProto::Status::*field)() const;
    void (DehydratorModel::*changed)(bool);
};

// A lamp's place in this table is also its index in dehydratorLamps and its grid row. The 13
// entries fill rows 0 to 12, so another entry means moving GapRow, FirstValueRow and StretchRow
// down as well.
const DehydratorLamp DehydratorLamps[] = {
    {"Connected", "passfail", &DehydratorProto::Status::connected, &DehydratorModel::connectedChanged},
    {"System Status", "passfail", &DehydratorProto::Status::system, &DehydratorModel::systemStatusChanged},
    {"Alarm", "fail", &DehydratorProto::Status::totalalarm, &DehydratorModel::totalAlarmChanged},
    {"High Flow Alarm", "fail", &DehydratorProto::Status::highflow, &DehydratorModel::highFlowChanged},
    {"High Outlet Pressure Alarm", "fail", &DehydratorProto::Status::highoutletpressure,
     &DehydratorModel::highOutletPressureChanged},
    {"Low Outlet Pressure Alarm", "fail", &DehydratorProto::Status::lowoutletpressure,
     &DehydratorModel::lowOutletPressureChanged},
    {"High Humidity Alarm", "fail", &DehydratorProto::Status::highhumidity,
     &DehydratorModel::highHumidityChanged},
    {"High Temperature Alarm", "fail", &DehydratorProto::Status::hightemperature,
     &DehydratorModel::highTemperatureChanged},
    {"High Last Runtime Alarm", "fail", &DehydratorProto::Status::highlastruntime,
     &DehydratorModel::highLastRuntimeChanged},
    {"Maintenance Required", "fail", &DehydratorProto::Status::maintrequired,
     &DehydratorModel::maintenanceRequiredChanged},
    {"Compressor", "pass", &DehydratorProto::Status::compressor, &DehydratorModel::compressorChanged},
    {"Fan", "pass", &DehydratorProto::Status::fan, &DehydratorModel::fanChanged},
    {"Heater", "pass", &DehydratorProto::Status::heater, &DehydratorModel::heaterChanged},
};

// The value rows of the dehydrator column, in label order.
enum ValueLabel { TankPressure, OutletPressure, FlowRate, Temperature, Humidity, ValueCount };

// A reading with its caption and unit. field gives the number for the first display and for later
// redraws, and changed reports single updates in between.
struct DehydratorValue
{
    const char *caption;
    const char *unit;
    double (DehydratorProto::Status::*field)() const;
    void (DehydratorModel::*changed)(double);
};

// Indexed by ValueLabel, so the entries must stand in the order of that enum; swapping two here
// would put a reading under the wrong caption.
const DehydratorValue DehydratorValues[ValueCount] = {
    {"Tank Pressure:", "PSI", &DehydratorProto::Status::tankpressure, &DehydratorModel::tankPressureChanged},
    {"Outlet Pressure:", "PSI", &DehydratorProto::Status::outletpressure,
     &DehydratorModel::outletPressureChanged},
    {"Flow Rate:", "SCFD", &DehydratorProto::Status::flow, &DehydratorModel::flowChanged},
    {"Temperature:", "\u00b0F", &DehydratorProto::Status::temperature, &DehydratorModel::temperatureChanged},
    {"Humidity:", "%", &DehydratorProto::Status::humidity, &DehydratorModel::humidityChanged},
};

// Grid rows below the lamps: the gap is row 13, the five readings take 14 to 18 (Humidity is label
// 4, so 14 + 4 = 18), and the row after them, 19, absorbs spare height.
constexpr int FirstValueRow = 14;
constexpr int GapRow = 13;
constexpr int StretchRow = 19;

// Makes a check box that serves as a lamp: checked means lit. The "style" and "type" properties
// are set before the first show, so no repolish is needed for them.
QCheckBox *makeLamp(const char *caption, const char *type, bool checked)
{
    auto *lamp = new QCheckBox(QString::fromUtf8(caption));
    lamp->setProperty("style", QStringLiteral("indicator"));
    lamp->setProperty("type", QString::fromLatin1(type));
    // Disabled, so the operator cannot toggle it; setChecked still works from code.
    lamp->setEnabled(false);
    lamp->setChecked(checked);
    return lamp;
}

// The same "style" value as the lamps carry, so one rule can cover the text beside them.
QLabel *indicatorLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("style", QStringLiteral("indicator"));
    return label;
}

// A lamp whose source tells nothing (no status read, no link) is off and
// drawn blank ("valid" = false), never as a pass or a fail.
void showLampKnown(QCheckBox *lamp, bool known)
{
    // An invalid QVariant removes the property, so a known lamp has no "valid" at all rather than
    // a true one.
    const QVariant valid = known ? QVariant() : QVariant(false);
    // This function only ever turns a lamp off. Lighting it is left to the model's signals and,
    // for the dehydrator, to the caller.
    if (!known)
        lamp->setChecked(false);
    // A property that was never set also reads as an invalid QVariant, so a new lamp with a known
    // state skips the repolish.
    if (lamp->property("valid") != valid) {
        lamp->setProperty("valid", valid);
        repolish(lamp);
    }
}

} // namespace

// Holds the board's widgets and the rules for what may be shown. The widgets belong to their Qt
// parents; the arrays and lists only point at them. The constructor must fill an entry before a
// show method touches it, since the pointers start as null and are not checked.
class StatusViewPrivate
{
public:
    QSharedPointer<AppData> appData;
    QPushButton *clearFaults = nullptr;
    std::array<QLabel *, 2> faultCodes{}; // by Axis: Az 0, El 1
    std::array<QLabel *, ValueCount> values{};
    // The System lamps and those of both axes, 13 + 2 * 9 = 31. They are blanked and restored
    // together, so their order does not matter.
    QList<QCheckBox *> statusLamps;
    // In the order of DehydratorLamps: showDehydratorKnown pairs the two by index.
    QList<QCheckBox *> dehydratorLamps;

    bool statusKnown() const
    {
        // The null checks come first, so this also answers false for a view built without
        // application data or a status model.
        return appData && appData->statusModel() && appData->statusModel()->hasControllerStatus();
    }
    // The dehydrator's status is shown with the controller's, unless its
    // read failed.
    bool dehydratorKnown() const
    {
        // A status that converts to true is a failure, hence the negation. Because statusKnown is
        // part of the test, losing the controller's status blanks the dehydrator too, even if its
        // own read succeeded.
        return statusKnown() && appData->dehydratorModel() && !appData->dehydratorModel()->readStatus();
    }

    // The value is used only while the dehydrator is known; otherwise the label gets the no-value
    // text whatever was passed. Callers may therefore hand in a default of 0 without it showing as
    // a reading.
    void showValue(ValueLabel row, double value)
    {
        values[static_cast<size_t>(row)]->setText(dehydratorKnown() ? ReadoutText::number(value, 1)
                                                                    : ReadoutText::noValue());
    }

    // What the status model knows: its lamps blank and the fault codes a
    // dash while it holds no status of the controller.
    void showStatusKnown()
    {
        const bool known = statusKnown();
        for (QCheckBox *lamp : qAsConst(statusLamps))
            showLampKnown(lamp, known);
        // An empty message stands in while nothing is known, so the loop below needs no separate
        // path for a missing model.
        const StatusProto::Status status = known ? appData->statusModel()->status() : StatusProto::Status();
        for (int axis = 0; axis < 2; ++axis) {
            QVector<int> codes;
            // A status with fewer axis entries leaves codes empty. With one entry, axis 0 shows
            // its own codes and axis 1 shows "None", as the status itself is known.
            if (known && axis < status.axis_size())
                codes = QVector<int>(status.axis(axis).faultcodes().begin(), status.axis(axis).faultcodes().end());
            showFaultCodes(axis, codes);
        }
    }

    // Joins the codes for one axis: 3 and 17 give "3, 17", and an empty list gives "None". Without
    // a controller status the codes are ignored and the no-value text stands, so "None" is not
    // claimed while nothing was heard.
    void showFaultCodes(int axis, const QVector<int> &codes)
    {
        QString text = ReadoutText::noValue();
        if (statusKnown()) {
            QStringList texts;
            for (const int code : codes)
                texts << QString::number(code);
            text = texts.isEmpty() ? QStringLiteral("None") : texts.join(QStringLiteral(", "));
        }
        faultCodes[static_cast<size_t>(axis)]->setText(text);
    }

    // The same for the dehydrator: blank lamps and dashes, with the reason
    // when its read failed.
    void showDehydratorKnown()
    {
        const bool known = dehydratorKnown();
        // A failure is passed on only when the controller's status is held, the dehydrator model
        // exists and its read failed. In the other cases read stays empty: either the data is
        // good, or there is no dehydrator read to blame.
        const Core::Status read = known || !statusKnown() || !appData->dehydratorModel()
                                      ? Core::Status()
                                      : appData->dehydratorModel()->readStatus();
        const DehydratorProto::Status status =
            known ? appData->dehydratorModel()->status() : DehydratorProto::Status();
        for (int row = 0; row < dehydratorLamps.size(); ++row) {
            QCheckBox *lamp = dehydratorLamps.at(row);
            // Set before showLampKnown, which has the last word and turns the lamp off when the
            // state is unknown.
            lamp->setChecked((status.*DehydratorLamps[row].field)());
            showLampKnown(lamp, known);
            markUnread(lamp, read);
        }
        for (int row = 0; row < ValueCount; ++row) {
            // Reads the value from the same message as the lamps, so a redraw shows one status
            // throughout; markUnread then gets the same read result as they did.
            showValue(ValueLabel(row), (status.*DehydratorValues[row].field)());
            markUnread(values[static_cast<size_t>(row)], read);
        }
    }
};

// Builds the columns from left to right as System, Elevation, Azimuth and Dehydrator, with the
// button below. Either model may be null: the widgets are then made from default messages, and the
// connections to that model are left out. Each half ends with its show method, which blanks the
// widgets if their source is unknown; it has to run after they are made, since it goes through the
// lists filled here.
StatusView::StatusView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new StatusViewPrivate)
{
    Q_D(StatusView);
    d->appData = std::move(appData);
    const QSharedPointer<StatusModel> statusModel = d->appData ? d->appData->statusModel() : nullptr;
    const QSharedPointer<DehydratorModel> dehydratorModel =
        d->appData ? d->appData->dehydratorModel() : nullptr;

    const StatusProto::Status status = statusModel ? statusModel->status() : StatusProto::Status();

    auto *columns = new QHBoxLayout;
    // Adds a titled box to the row and returns its inner layout for the caller to fill.
    auto addColumn = [&](const QString &title) {
        auto *box = new QGroupBox(title, this);
        auto *layout = new QVBoxLayout(box);
        columns->addWidget(box);
        return layout;
    };

    QVBoxLayout *system = addColumn(QStringLiteral("System"));
    for (const SystemLamp &row : SystemLamps) {
        QCheckBox *lamp = makeLamp(row.caption, row.type, (status.*row.field)());
        system->addWidget(lamp);
        d->statusLamps << lamp;
        // The lamp is the receiver, so the connection ends with it.
        if (statusModel)
            connect(statusModel.data(), row.changed, lamp, &QAbstractButton::setChecked);
    }
    system->addStretch();

    // Elevation left of azimuth; a status short of an axis entry starts the
    // column from a default one.
    for (const Axis axis : {El, Az}) {
        const bool elevation = axis == El;
        QVBoxLayout *column = addColumn(elevation ? QStringLiteral("Elevation") : QStringLiteral("Azimuth"));
        // Compares with the axis number, not with a fixed count: Az is 0 and El is 1, so a status
        // with a single entry serves azimuth and leaves elevation on defaults.
        const StatusProto::AxisStatus entry =
            status.axis_size() > axis ? status.axis(axis) : StatusProto::AxisStatus();
        for (const AxisLamp &row : AxisLamps) {
            QCheckBox *lamp = makeLamp(elevation ? row.elevation : row.azimuth, row.type, (entry.*row.field)());
            column->addWidget(lamp);
            d->statusLamps << lamp;
            if (statusModel) {
                // The signal fires for both axes, so the lamp drops changes meant for the other
                // one. Passing the lamp as context removes the connection when the lamp is
                // deleted, and with it the captured pointer.
                connect(statusModel.data(), row.changed, lamp, [lamp, axis](Axis changed, bool value) {
                    if (changed == axis)
                        lamp->setChecked(value);
                });
            }
        }
        column->addWidget(indicatorLabel(QStringLiteral("Fault Codes:")));
        // A starting text only; showStatusKnown replaces it before the constructor returns.
        QLabel *codes = indicatorLabel(QStringLiteral("None"));
        codes->setWordWrap(true);
        column->addWidget(codes);
        column->addStretch();
        d->faultCodes[static_cast<size_t>(axis)] = codes;
    }

    if (statusModel)
        connect(statusModel.data(), &StatusModel::faultCodesChanged, this, &StatusView::onFaultCodesChanged);
    // Runs after both columns exist, because the slot writes to the code labels made there.
    // Entries past the second have no label and are skipped.
    for (int i = 0; i < status.axis_size() && i < 2; ++i) {
        const auto &codes = status.axis(i).faultcodes();
        onFaultCodesChanged(static_cast<Axis>(i), QVector<int>(codes.begin(), codes.end()));
    }
    d->showStatusKnown();

    const DehydratorProto::Status dehydrator =
        dehydratorModel ? dehydratorModel->status() : DehydratorProto::Status();
    auto *box = new QGroupBox(QStringLiteral("Dehydrator"), this);
    auto *grid = new QGridLayout(box);
    columns->addWidget(box);
    int row = 0;
    for (const DehydratorLamp &lampRow : DehydratorLamps) {
        QCheckBox *lamp = makeLamp(lampRow.caption, lampRow.type, (dehydrator.*lampRow.field)());
        // Spans the three grid columns that the readings below use for caption, value and unit.
        grid->addWidget(lamp, row++, 0, 1, 3);
        d->dehydratorLamps << lamp;
        if (dehydratorModel)
            connect(dehydratorModel.data(), lampRow.changed, lamp, &QAbstractButton::setChecked);
    }
    grid->setRowMinimumHeight(GapRow, 5);

    auto addValue = [&](ValueLabel row, void (StatusView::*setter)(double)) {
        const DehydratorValue &value = DehydratorValues[row];
        QLabel *label = indicatorLabel(QString());
        // Stored before the setter is called, as the setter writes through this array and would
        // meet a null pointer otherwise.
        d->values[static_cast<size_t>(row)] = label;
        grid->addWidget(indicatorLabel(QString::fromUtf8(value.caption)), FirstValueRow + row, 0);
        grid->addWidget(label, FirstValueRow + row, 1);
        grid->addWidget(indicatorLabel(QString::fromUtf8(value.unit)), FirstValueRow + row, 2);
        (this->*setter)((dehydrator.*value.field)());
        if (dehydratorModel)
            connect(dehydratorModel.data(), value.changed, this, setter);
    };
    addValue(TankPressure, &StatusView::setTankPressure);
    addValue(OutletPressure, &StatusView::setOutletPressure);
    addValue(FlowRate, &StatusView::setFlowRate);
    addValue(Temperature, &StatusView::setTemp);
    addValue(Humidity, &StatusView::setHumidity);
    grid->setRowStretch(StretchRow, 1);
    // Repeats the first display with the failure reason added, which the setters alone do not
    // give.
    d->showDehydratorKnown();
    if (dehydratorModel)
        connect(dehydratorModel.data(), &DehydratorModel::statusReceived, this, [d] { d->showDehydratorKnown(); });
    // With the controller's status, the board shows or drops both.
    if (statusModel)
        connect(statusModel.data(), &StatusModel::controllerStatusChanged, this, [d] {
            // Both are redrawn because dehydratorKnown depends on the controller's status as well.
            d->showStatusKnown();
            d->showDehydratorKnown();
        });

    d->clearFaults = new QPushButton(QStringLiteral("Clear Faults"), this);
    d->clearFaults->setProperty("style", QStringLiteral("primary"));
    auto *buttons = new QHBoxLayout;
    // Equal expanding spacers on either side keep the button centred.
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(d->clearFaults);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *layout = new QVBoxLayout(this);
    // The columns take the spare height; the button row keeps its own.
    layout->addLayout(columns, 1);
    layout->addLayout(buttons, 0);

    connect(d->clearFaults, &QPushButton::clicked, this, &StatusView::onClearFaultsClicked);
}

StatusView::~StatusView() = default;

void StatusView::onClearFaultsClicked()
{
    Q_D(StatusView);
    // The lamps change with the controller's next status; a refusal is
    // reported.
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("clear faults"), this);
        // The command runs as this argument is evaluated, and its result goes into the report. No
        // function to put a choice back is given, since the button holds no state to revert.
        report.add(QStringLiteral("Clear Faults -"), motion->clearFaults());
        report.finish();
    }
}

void StatusView::onFaultCodesChanged(Axis axis, QVector<int> codes)
{
    Q_D(StatusView);
    // Only two code labels exist, so another axis number would index past the array.
    if (axis < 0 || axis > 1)
        return;
    d->showFaultCodes(axis, codes);
}

// This setter and the four after it serve both the constructor's first display and the model's
// signals. They go through showValue, so an update that comes while the dehydrator is unknown
// leaves the no-value text in place.
void StatusView::setTankPressure(double pressure)
{
    d_func()->showValue(TankPressure, pressure);
}

void StatusView::setOutletPressure(double pressure)
{
    d_func()->showValue(OutletPressure, pressure);
}

void StatusView::setFlowRate(double rate)
{
    d_func()->showValue(FlowRate, rate);
}

void StatusView::setTemp(double temp)
{
    d_func()->showValue(Temperature, temp);
}

void StatusView::setHumidity(double percent)
{
    d_func()->showValue(Humidity, percent);
}

} // namespace Veltrane
