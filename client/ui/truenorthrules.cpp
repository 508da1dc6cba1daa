/*
 * Works out and stores the controller's azimuth offset from a reference of known azimuth, and
 * moves the axes to the sun or a given position. setOffset combines the offset and reference it
 * reads with the azimuth command of the latest status. After a set, the gate shared through the
 * status model closes until a status made after that set arrives, so a second set cannot build on
 * old values. The rest builds labels, boxes and layouts for pages to place.
 */
#include "ui/truenorthrules.h"

#include "math/angles.h"
#include "rpc/controllervalue.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace Veltrane {
namespace TrueNorth {

namespace {

const QString SunPrefix = QStringLiteral("Sun Position -");

// Longer than any status of the controller's takes from being stamped to
// being sent.
constexpr qint64 LaterStatusMs = 1000;

// A value the controller does not know sets and moves nothing: reported.
bool known(CommandReport &report, const QString &prefix, double value)
{
    if (ControllerValue::isKnown(value))
        return true;
    report.addMessage(QStringLiteral("%1 not known").arg(prefix));
    return false;
}

} // namespace

// The gate is a direct child of the status model and is found again by type, so callers on one
// model share it, and a set through one disables the buttons of the others. It is deleted with the
// model. Null only when there is no status model.
OffsetGate *OffsetGate::of(const QSharedPointer<AppData> &appData)
{
    StatusModel *statusModel = appData->statusModel().data();
    if (!statusModel)
        return nullptr;
    if (auto *gate = statusModel->findChild<OffsetGate *>(QString(), Qt::FindDirectChildrenOnly))
        return gate;
    return new OffsetGate(statusModel);
}

// Starts open if a status is already held, since no set through this gate can be pending yet.
OffsetGate::OffsetGate(StatusModel *statusModel)
    : QObject(statusModel), m_statusModel(statusModel), m_open(statusModel->hasControllerStatus())
{
    connect(statusModel, &StatusModel::statusReceived, this, &OffsetGate::onStatus);
}

// Runs after a refused set too (taken false). The offset counts as changed only if the set was
// taken and the value differs, since only then can the offset in a status prove that it came after
// the set.
void OffsetGate::close(double shown, double offset, bool taken, qint64 answeredAt)
{
    m_afterSet = true;
    m_offsetChanged = taken && !(offset == shown);
    m_shown = shown;
    m_notBefore = answeredAt;
    setOpen(false);
}

void OffsetGate::onStatus()
{
    if (!m_statusModel->hasControllerStatus()) {
        // A stream restart: what the next stream sends was made after it,
        // so after any set.
        m_afterSet = false;
        setOpen(false);
        return;
    }
    const Norvastile::Proto::Status::Status &status = m_statusModel->status();
    const qint64 time = status.time();
    // A clock that went back (a time step) tells nothing about the set any
    // more.
    if (time < m_lastTime)
        m_notBefore = 0;
    // Kept while the gate is open as well, so a clock step between the last status before a set
    // and the first after it is noticed.
    m_lastTime = time;
    // With an answer at 10000 and a changed offset, a status stamped 10400 opens the gate if its
    // offset differs from m_shown; one still showing the old offset must be stamped 11001 or
    // later. With an unchanged offset, 10001 is enough.
    if (m_afterSet) {
        // One stamped well after the answer is too, whatever offset it
        // shows (another client may have set it again since).
        const bool after = time > m_notBefore + (m_offsetChanged ? LaterStatusMs : 0)
                           || (m_offsetChanged && !(status.axis(0).positionoffset() == m_shown));
        if (!after)
            return;
        m_afterSet = false;
    }
    setOpen(true);
}

void OffsetGate::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged(open);
}

void OffsetGate::follow(const QSharedPointer<AppData> &appData, QPushButton *button)
{
    OffsetGate *gate = of(appData);
    if (!gate)
        return;
    // The signal carries changes only, so the present state has to be applied first.
    button->setEnabled(gate->isOpen());
    connect(gate, &OffsetGate::openChanged, button, &QPushButton::setEnabled);
}

void setOffset(const QSharedPointer<AppData> &appData, const Reference &reference, QWidget *parent)
{
    const auto motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
    const QSharedPointer<StatusModel> statusModel = appData->statusModel();
    OffsetGate *gate = OffsetGate::of(appData);
    // The status model is tested before the gate is used, because of() returns null without one. A
    // closed gate returns with no report.
    if (!motion || !statusModel || !gate->isOpen())
        return;
    // A copy, so command and offset come from one status even if a newer one arrives during the
    // calls below.
    const Norvastile::Proto::Status::Status status = statusModel->status();
    CommandReport errors(appData, QStringLiteral("set true north offset"), parent);
    double offset = 0.0;
    errors.add(QStringLiteral("Offset -"), motion->getOffset(Az, offset));
    double azimuth = 0.0;
    errors.add(reference.prefix, reference.read(azimuth));
    // A status without axes would overwrite the calibration with a sum that
    // holds a zero in place of a value.
    const double command = status.axis_size() < 1 ? std::numeric_limits<double>::quiet_NaN()
                                                  : status.axis(0).positioncommand();
    const double shown = status.axis_size() < 1 ? std::numeric_limits<double>::quiet_NaN()
                                                : status.axis(0).positionoffset();
    if (!errors.failed() && known(errors, QStringLiteral("Offset -"), offset)
        && known(errors, reference.prefix, azimuth) && known(errors, QStringLiteral("Azimuth Command -"), command)) {
        // A command shown under another offset than the one in force (a
        // status made before it was set) would apply a correction twice.
        if (!(shown == offset)) {
            errors.addMessage(QStringLiteral("Azimuth Command - not known with the offset in force"));
        } else {
            // Command plus offset is the pointing without any correction; subtracting the
            // reference azimuth leaves the offset under which that pointing reads as the
            // reference. Command 100, offset 5 and reference 350 give -245, wrapped to 115.
            const double corrected = ::wrapTo(command + offset - azimuth, -180.0, 180.0);
            const Core::Status set = motion->setOffset(Az, corrected);
            errors.add(QStringLiteral("Set Offset -"), set);
            // A Core::Status tests true on an error, so !set means taken. A refusal also closes
            // the gate, until a status stamped after the answer.
            gate->close(shown, corrected, !set, statusModel->controllerTimeNow());
        }
    }
    errors.finish();
}

void movePosition(const QSharedPointer<AppData> &appData, double az, double el, QWidget *parent,
                  const QString &action)
{
    const auto motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!motion)
        return;
    CommandReport report(appData, action, parent);
    // A refused azimuth move does not hold back the elevation move; both results go into one
    // report.
    report.add(QStringLiteral("Azimuth -"), motion->movePositionAbsolute(Az, az, 0, 0, 0));
    report.add(QStringLiteral("Elevation -"), motion->movePositionAbsolute(El, el, 0, 0, 0));
    report.finish();
}

void moveToSun(const QSharedPointer<AppData> &appData, QWidget *parent, const SunShown &shown)
{
    const auto system = appData->getService<SystemClientService>(SystemClientService::serviceId());
    // Motion is checked here too, so the sun is not read when no move could follow.
    if (!system || !appData->getService<MotionClientService>(MotionClientService::serviceId()))
        return;
    const QString action = QStringLiteral("move to the sun");
    CoordHcs sun;
    const Core::Status read = system->getSunPosition(sun);
    // Shown before the values are checked, so the display is updated even when an unknown value
    // prevents the move.
    if (!read && shown)
        shown(sun.az(), sun.el());
    CommandReport errors(appData, action, parent);
    if (!errors.add(SunPrefix, read) || !known(errors, SunPrefix, sun.az()) || !known(errors, SunPrefix, sun.el())) {
        errors.finish();
        return;
    }
    movePosition(appData, sun.az(), sun.el(), parent, action);
}

Reference fixedReference(std::function<double()> azimuth)
{
    // The function runs at each read, not when the reference is made, so a value edited in between
    // counts. Whatever it captures must outlive the reference.
    return {[azimuth](double &az) {
                az = azimuth();
                return Core::Status();
            },
            QString()};
}

Reference sunReference(const QSharedPointer<AppData> &appData, SunShown shown)
{
    // On failure az stays untouched, and the returned status keeps setOffset from using it.
    return {[appData, shown](double &az) {
                const auto system =
                    appData->getService<SystemClientService>(SystemClientService::serviceId());
                if (!system)
                    return Core::Status(ErrorUnknown, QString());
                CoordHcs sun;
                const Core::Status read = system->getSunPosition(sun);
                if (!read) {
                    az = sun.az();
                    if (shown)
                        shown(sun.az(), sun.el());
                }
                return read;
            },
            SunPrefix};
}

QString degrees(double value)
{
    return ReadoutText::number(value, 3, QStringLiteral("°"));
}

QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QPushButton *primaryButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

QLayout *centred(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

namespace {

QLabel *formLabel(const QString &text, const char *align)
{
    auto *label = new QLabel(text);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QString::fromLatin1(align));
    return label;
}

QDoubleSpinBox *angleBox(double min, double max)
{
    auto *box = new QDoubleSpinBox;
    box->setProperty("control", QStringLiteral("form"));
    box->setProperty("align", QStringLiteral("bottom"));
    box->setRange(min, max);
    box->setDecimals(3);
    box->setSuffix(QStringLiteral(" °"));
    // Limits that leave out zero win: a range of 10 to 20 starts at 10.
    box->setValue(0.0);
    return box;
}

} // namespace

PositionEditor positionEditor(const QString &name, const QString &elHeading, const QString &azHeading,
                              const QString &buttonText, double azMin, double azMax)
{
    // The widgets have no parent until the caller installs the layout on a widget, which then owns
    // them.
    PositionEditor editor;
    auto *grid = new QGridLayout;
    grid->addWidget(formLabel(elHeading, "top"), 0, 0);
    grid->addWidget(formLabel(azHeading, "top"), 0, 1);
    editor.el = angleBox(-90.0, 270.0);
    editor.az = angleBox(azMin, azMax);
    editor.el->setObjectName(name + QLatin1String("El"));
    editor.az->setObjectName(name + QLatin1String("Az"));
    grid->addWidget(editor.el, 1, 0);
    grid->addWidget(editor.az, 1, 1);
    editor.button = primaryButton(buttonText);
    grid->addLayout(centred(editor.button), 2, 0, 1, 2);
    editor.layout = grid;
    return editor;
}

// el, az and layout are outputs, owned by the returned group. The labels start empty for the
// caller to fill, and what the caller appends to layout appears below them.
QGroupBox *positionGroup(const QString &title, QLabel *&el, QLabel *&az, QVBoxLayout *&layout)
{
    auto *group = new QGroupBox(title);
    layout = new QVBoxLayout(group);
    auto *grid = new QGridLayout;
    el = new QLabel;
    az = new QLabel;
    grid->addWidget(new QLabel(QStringLiteral("Elevation: ")), 0, 0);
    grid->addWidget(el, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Azimuth: ")), 1, 0);
    grid->addWidget(az, 1, 1);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return group;
}

} // namespace TrueNorth
} // namespace Veltrane
