/*
 * Builds the operator's grid of mode, acquire, servo, settings and auto-stow buttons, and runs the
 * session's auto-stow call. Status flows in through StatusModel signals to slots that set dynamic
 * properties and repolish the buttons; clicks flow out as MotionClientService commands wrapped in
 * a CommandReport. buildForm must run before any of these slots, since they use the button arrays
 * it fills. AutoStowCall hangs on the AppData, so panels share it: its task runs on a pool thread,
 * and queued reports are matched against run and session counters before they touch the box.
 */
#include "ui/axismodepanel.h"

#include "dialogs/autostowtask.h"
#include "dialogs/formguard.h"
#include "rpc/clientchannel.h"
#include "rpc/callpattern.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/iconfont.h"
#include "widgets/notificationbutton.h"
#include "widgets/repolish.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace Veltrane {

namespace StatusProto = Norvastile::Proto::Status;

namespace {

// The last index of the per-column arrays. A click in this column casts it to Axis just as it
// stands.
constexpr int Both = 2; // the both-axes column, AllAxes to the controller

// Indexed by AxisOpMode, for the button labels and the command's name in a report. Entry 0 belongs
// to AOM_Invalid, whose buttons are hidden.
const char *const ModeTexts[AxisModePanel::ModeCount] = {"", "Standby", "Manual", "Slave", "Search",
                                                         "Track"};

// Indexed by column. Azimuth is "right" because the grid puts it to the right of the both-axes
// column, with elevation on the left.
const char *const ColumnAlign[AxisModePanel::ColumnCount] = {"right", "left", "center"};

// What a command names the column.
const char *const ColumnNames[AxisModePanel::ColumnCount] = {"azimuth", "elevation", "both axes"};

QSpacerItem *expanding()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Maps a mode to its field in the status message. A mode without a field reads as disabled, which
// greys its button.
int stateOf(const StatusProto::AxisModeState &states, int mode)
{
    switch (mode) {
    case AOM_Standby:
        return states.standby();
    case AOM_Manual:
        return states.manual();
    case AOM_Slave:
        return states.slave();
    case AOM_Search:
        return states.search();
    case AOM_Track:
        return states.track();
    default:
        return AOMS_Disabled;
    }
}

// The auto-stow status window: never modal, and closed by the operator
// like any window although it has no button.
class AutoStowStatusBox : public QMessageBox
{
public:
    AutoStowStatusBox(const QString &text, QWidget *parent)
        : QMessageBox(QMessageBox::NoIcon, QStringLiteral("Auto Stow Status"), text,
                      QMessageBox::NoButton, parent)
    {
        // Without this the box adds an OK button when it shows.
        setStandardButtons(QMessageBox::NoButton);
        // The controller's message, never markup.
        setTextFormat(Qt::PlainText);
        // The operator must be able to go on using the panels while the stow runs.
        setWindowModality(Qt::NonModal);
    }

protected:
    // A message box without an escape button refuses both.
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // close() leads through closeEvent to QDialog's reject(), and its rejected signal is how
        // AutoStowCall learns that the operator dismissed the box.
        if (event->matches(QKeySequence::Cancel))
            close();
        else
            QMessageBox::keyPressEvent(event);
    }
};

} // namespace

// Finds the call object among the AppData's direct children, or makes it on first use. The
// constructor's parenting is what lets the next lookup find it. Parent and child must share a
// thread, so call this in the AppData's own.
AutoStowCall *AutoStowCall::of(const QSharedPointer<AppData> &appData)
{
    if (auto *call = appData->findChild<AutoStowCall *>(QString(), Qt::FindDirectChildrenOnly))
        return call;
    return new AutoStowCall(appData);
}

// The AppData owns this object, so only a weak pointer to it is kept; a shared one would keep the
// AppData alive for ever.
AutoStowCall::AutoStowCall(const QSharedPointer<AppData> &appData)
    : QObject(appData.data()), m_appData(appData)
{
    // The tasks end with their session themselves (SessionBound); what is
    // forgotten here is this side of them.
    if (const QSharedPointer<ClientChannel> channel = appData->channel()) {
        connect(channel.data(), &ClientChannel::sessionEnded, this, &AutoStowCall::end);
        // A call made outside any session ends when one starts.
        connect(channel.data(), &ClientChannel::sessionStarted, this, &AutoStowCall::end);
    }
}

AutoStowCall::~AutoStowCall()
{
    // Unset when no call is under way, or after end() has let go of it.
    if (m_cancel)
        m_cancel->cancel();
    // The box has a widget as parent, or none, but never this object, so it is deleted by hand.
    // The QPointer is null if the box went earlier with its parent.
    delete m_box.data();
}

void AutoStowCall::press(QWidget *panel)
{
    const QSharedPointer<AppData> appData = m_appData.toStrongRef();
    if (!appData)
        return;
    // m_running falls with the final reply, not with the end of the task. A new call can therefore
    // start while the previous task is still returning; the run number keeps the two apart.
    if (m_running) {
        // One call at a time: the press brings back the progress of the one
        // that runs.
        m_dismissed = false;
        if (m_box) {
            m_box->show();
            m_box->raise();
            m_box->activateWindow();
        } else if (!m_text.isEmpty()) {
            // The box is gone but progress was seen, so it is rebuilt from the last text. Without
            // any text yet, clearing m_dismissed is enough: the first progress opens the box.
            showStatus(Running, m_text, panel);
        }
        return;
    }

    auto *task = new AutoStowTask(appData);
    // The handlers below capture this number by value. If call 1 has had its final reply and a
    // press starts call 2, late progress of call 1 finds 1 != 2 and is dropped, while its error is
    // still reported as long as the session is the same.
    const quint64 run = ++m_run;
    const quint64 session = m_session;
    m_running = true;
    m_movingSeen = false;
    // Taken, like the connections below, before start(): from then on the pool may delete the task
    // at any time.
    m_cancel = task->canceller();
    m_panel = panel;
    m_text.clear();
    m_dismissed = false;
    // The progress of a call that another has replaced, and every report of
    // one whose session is over, are dropped. The final reply ends the call
    // for the operator: the next press starts the next one, and its failure
    // is still reported.
    connect(task, &AutoStowTask::statusChanged, this, [this, run](StatusCode code, const QString &message) {
        // The queued connection brings the report from the pool thread into this object's thread,
        // so the counters and flags need no lock.
        if (run != m_run)
            return;
        // Any code but Running is the final reply. The flags are cleared first, then showStatus
        // closes the box.
        if (code != Running) {
            m_running = false;
            m_text.clear();
        }
        showStatus(code, message);
    }, Qt::QueuedConnection);
    connect(task, &AutoStowTask::error, this, [this, run, session](StatusCode code, const QString &message) {
        if (session != m_session)
            return;
        // Only the current call may clear the flags and close the box; an older one's error must
        // not end the progress of its successor.
        if (run == m_run) {
            m_running = false;
            m_text.clear();
            closeBox();
        }
        reportError(code, message, nullptr);
    }, Qt::QueuedConnection);
    // The pool deletes the task when the call has returned; its reports
    // were queued before this.
    connect(task, &QObject::destroyed, this, [this, run] {
        // Also ends a call whose task went away without a final reply. If a newer call has
        // started, m_cancel is already that call's and must not be reset here.
        if (run != m_run)
            return;
        m_running = false;
        m_cancel.reset();
    }, Qt::QueuedConnection);
    // Not the global pool: downloads there must not hold up a stow.
    appData->commandPool()->start(task, 0);
}

// The panel given wins, then the one that started the call. The result is null when that panel has
// been destroyed, and the box then has no parent.
QWidget *AutoStowCall::site(QWidget *panel) const
{
    return panel ? panel : m_panel.data();
}

// Running creates or updates the box. Any other code closes it without a message, as failures come
// in through the error path.
void AutoStowCall::showStatus(StatusCode code, const QString &message, QWidget *panel)
{
    if (code != Running) {
        closeBox();
        return;
    }
    // Kept even while the box is dismissed, so that a later press can show the latest progress.
    m_text = message;
    if (!m_box) {
        auto *box = new AutoStowStatusBox(message, site(panel));
        // Fires when the operator closes the window or presses Escape. takeBox() disconnects it
        // before the program closes the box, so m_dismissed records the operator's wish only.
        connect(box, &QDialog::rejected, this, [this] { m_dismissed = true; });
        closeWithSession(box, m_appData.toStrongRef(), WithSession::Delete);
        m_box = box;
    }
    m_box->setText(message);
    // Closed by the operator, it stays closed until an Auto Stow button asks
    // for it again.
    if (!m_dismissed)
        m_box->show();
}

// For errors handed in by a panel. No run or session number is compared here: the error is taken
// as the current run's.
void AutoStowCall::showError(StatusCode code, const QString &message, QWidget *panel)
{
    // The run is over: its progress goes with it.
    closeBox();
    reportError(code, message, panel);
}

// Leaves the box and the run flags alone, so that the failure of an older call can be reported
// while a newer one shows its progress.
void AutoStowCall::reportError(StatusCode code, const QString &message, QWidget *panel)
{
    const QSharedPointer<AppData> appData = m_appData.toStrongRef();
    CommandReport report(appData, QStringLiteral("auto stow"), site(panel));
    report.setTitle(QStringLiteral("Auto Stow Error"));
    // One arg for both: a "%1" in the controller's message stays as it is.
    report.addMessage(QStringLiteral("Error: %1 (%2)").arg(message.toHtmlEscaped(), QString::number(int(code))));
    // Never blocks: the call's end comes in by itself.
    if (ErrorDialog *shown = report.finishWithoutWaiting(Qt::WindowModal))
        closeWithSession(shown, appData);
}

// With a call running, a late "unstowed" from before the stow leaves the box open. Once "moving"
// has set m_movingSeen, the next other state, such as "stowed", closes it. With no call running,
// any state but moving closes it at once.
void AutoStowCall::onControllerState(AutoStowStatus status)
{
    if (status == AS_Moving)
        m_movingSeen = true;
    else if (!m_running || m_movingSeen)
        closeBox();
}

void AutoStowCall::closeBox()
{
    // takeBox() comes first: it clears m_box and cuts the rejected signal, so close() cannot mark
    // the box as dismissed by the operator.
    if (QMessageBox *box = takeBox()) {
        box->close();
        delete box;
    }
}

// Hands the box over to the caller; null when there is none or it has been destroyed already.
QMessageBox *AutoStowCall::takeBox()
{
    QMessageBox *box = m_box;
    m_box = nullptr;
    // Closed by the program, not by the operator.
    if (box)
        disconnect(box, nullptr, this, nullptr);
    return box;
}

void AutoStowCall::end()
{
    // Raising both counters disowns whatever is still queued. A call started as run 3 in session 1
    // finds 4 and 2 afterwards: its progress fails the run check and its error the session check.
    ++m_run;
    ++m_session;
    m_running = false;
    // Only lets go of the canceller and does not cancel: the task ends with its session by itself.
    m_cancel.reset();
    m_panel = nullptr;
    m_text.clear();
    m_dismissed = false;
    // Its box closes with the session as every window does.
    takeBox();
}

// The order counts: the buttons are built, the acquire buttons are registered with the form state
// and loaded, the signals are connected, and only then is the rest filled from the status.
AxisModePanel::AxisModePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), m_appData(std::move(appData)), m_state(new FormState(&ErrorDialog::statusText, this))
{
    // Registered under the fully qualified name that the signal's declaration uses, so that queued
    // connections can carry the type.
    qRegisterMetaType<SettingsId>("Veltrane::AxisModePanel::SettingsId");
    buildForm();
    // The acquire buttons show what the status last said; their enabling is
    // the Track mode's (onModeStateChanged).
    m_state->setRule([](const QWidget *widget) { return widget->isEnabled(); });
    for (QPushButton *button : m_acquire)
        m_state->add(button);
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        const StatusProto::Status &status = model->status();
        // The size is tested first because reading a missing entry of a repeated field is invalid.
        // An axis the status does not hold loads as off.
        for (Axis axis : {Az, El})
            onAcquireChanged(axis, status.axis_size() > axis && status.axis(axis).autoacquireenabled());
    }

    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        connect(model.data(), &StatusModel::servoModeChanged, this, &AxisModePanel::onServoModeChanged);
        connect(model.data(), &StatusModel::activeModeChanged, this, &AxisModePanel::onActiveModeChanged);
        connect(model.data(), &StatusModel::modeStateChanged, this, &AxisModePanel::onModeStateChanged);
        connect(model.data(), &StatusModel::autoAcquireEnableChanged, this,
                &AxisModePanel::onAcquireChanged);
        connect(model.data(), &StatusModel::autoStowStatusChanged, this,
                &AxisModePanel::onAutoStowStatusChanged);
    }
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &AxisModePanel::onStreamsStarted);
    }
    // The signals tell only of later changes, so the buttons take the present status here.
    onStreamsStarted();
}

AxisModePanel::~AxisModePanel() = default;

// Makes all the buttons first and lays them out afterwards. Those made without a parent get the
// group box as theirs when they enter its layout.
void AxisModePanel::buildForm()
{
    m_servo = new QPushButton(QStringLiteral("Servo"));
    m_servo->setProperty("control", QStringLiteral("servo"));
    // Stays closed until a status reports a servo mode other than disabled.
    m_servo->setEnabled(false);
    connect(m_servo, &QPushButton::clicked, this, &AxisModePanel::onServoClicked);

    const QIcon link = IconFont::icon(IconFont::Link, Qt::black);
    for (int column = 0; column < ColumnCount; ++column) {
        auto *acquire = new QPushButton(column == Both ? QString() : QStringLiteral("Acquire"));
        if (column == Both)
            acquire->setIcon(link);
        // Unlike a mode button, an acquire button changes its own look on a click, so a refused
        // command has to put it back.
        acquire->setCheckable(true);
        acquire->setProperty("control", QStringLiteral("acquire"));
        acquire->setProperty("axis", column);
        acquire->setProperty("align", QLatin1String(ColumnAlign[column]));
        connect(acquire, &QPushButton::clicked, this, &AxisModePanel::onAcquireClicked);
        m_acquire[column] = acquire;

        for (int mode = 0; mode < ModeCount; ++mode) {
            // Given a parent at once because the AOM_Invalid button never enters the grid, and
            // would otherwise have no owner.
            auto *button = new QPushButton(column == Both ? QString() : QLatin1String(ModeTexts[mode]), this);
            if (column == Both)
                button->setIcon(link);
            button->setProperty("control", mode == AOM_Standby ? QStringLiteral("standby")
                                                                : QStringLiteral("mode"));
            // "axis" and "mode" are read back by onModeClicked, which is shared by all the mode
            // buttons.
            button->setProperty("axis", column);
            button->setProperty("mode", mode);
            button->setProperty("align", QLatin1String(ColumnAlign[column]));
            // 0 counts as disabled when onModeStateChanged compares the two axes, so an axis not
            // yet reported keeps the both-axes button closed.
            button->setProperty("opModeState", 0);
            button->setEnabled(false);
            connect(button, &QPushButton::clicked, this, &AxisModePanel::onModeClicked);
            m_modes[column][mode] = button;
        }
        m_modes[column][AOM_Invalid]->hide();
    }

    for (int sid = 0; sid < SettingsCount; ++sid) {
        auto *button = new QPushButton(IconFont::text(sid == SI_Camera ? IconFont::Camera : IconFont::Cog));
        button->setCheckable(true);
        // Exclusive among the auto-exclusive buttons of the same parent. The acquire buttons are
        // checkable too but not auto-exclusive, so they are not affected.
        button->setAutoExclusive(true);
        button->setProperty("control", QStringLiteral("modesetting"));
        button->setProperty("sid", sid);
        connect(button, &QPushButton::clicked, this, &AxisModePanel::onModeSettingsClicked);
        m_settings[sid] = button;
    }
    // setChecked() does not emit clicked, so this first choice sends no settingsChanged.
    m_settings[SI_TrackChannel]->setChecked(true);

    m_autoStow = new NotificationButton(IconFont::text(IconFont::Anchor));
    m_autoStow->setToolTip(QStringLiteral("Auto Stow"));
    m_autoStow->setProperty("control", QStringLiteral("autostow"));
    m_autoStow->setProperty("state", QStringLiteral("unstowed"));
    m_autoStow->setLevel(QStringLiteral("moving"));
    connect(m_autoStow, &QPushButton::clicked, this, &AxisModePanel::onAutoStowClicked);

    m_designate = new QPushButton(QStringLiteral("Designate"));
    m_designate->setProperty("control", QStringLiteral("switchbutton"));
    m_designate->hide();
    // While the feature is off, the hidden button takes no room; showFeature changes this.
    QSizePolicy policy = m_designate->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    m_designate->setSizePolicy(policy);
    connect(m_designate, &QPushButton::clicked, this, &AxisModePanel::designatesClicked);

    QGroupBox *group = fillWithGroupBox(this, QStringLiteral("Mode Control"));
    auto *outer = new QVBoxLayout(group);
    // Takes up spare height above the grid, which keeps the rows at the bottom of the group box.
    outer->addItem(new QSpacerItem(0, 2, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(1);
    // Only the elevation and azimuth columns grow, by equal shares; the link buttons between them
    // stay narrow.
    for (int column = 0; column <= 6; ++column)
        grid->setColumnStretch(column, column == 2 || column == 4 ? 1 : 0);

    auto *designateRow = new QHBoxLayout;
    designateRow->addItem(expanding());
    designateRow->addWidget(m_designate);
    designateRow->addItem(expanding());
    // Spans columns 1 to 5 and leaves column 6 to the camera button.
    grid->addLayout(designateRow, 0, 1, 1, 5);
    grid->addWidget(m_settings[SI_Camera], 0, 6);

    // Holds column 0 at 24 pixels or more, as the spacer in row 7 does for column 6, so the mode
    // buttons stay centred when the side buttons are hidden.
    grid->addItem(new QSpacerItem(24, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 0);
    auto *elevation = new QLabel(QStringLiteral("Elevation"));
    auto *azimuth = new QLabel(QStringLiteral("Azimuth"));
    grid->addWidget(elevation, 1, 2, Qt::AlignCenter);
    grid->addWidget(azimuth, 1, 4, Qt::AlignCenter);

    // Grid columns 2, 3 and 4 hold elevation, both and azimuth.
    const auto addRow = [&](int row, QPushButton *const *byColumn) {
        grid->addWidget(byColumn[El], row, 2);
        grid->addWidget(byColumn[Both], row, 3);
        grid->addWidget(byColumn[Az], row, 4);
    };
    // Scratch space shared by every modeRow() call, needed because m_modes is stored by column
    // first. The returned pointer is good only until the next call, so addRow must use it at once.
    QPushButton *row[ColumnCount];
    const auto modeRow = [&](int mode) {
        for (int column = 0; column < ColumnCount; ++column)
            row[column] = m_modes[column][mode];
        return row;
    };
    addRow(2, modeRow(AOM_Track));
    grid->addWidget(m_settings[SI_TrackChannel], 2, 6);
    addRow(3, m_acquire);
    addRow(4, modeRow(AOM_Search));
    grid->addWidget(m_settings[SI_Search], 4, 6);
    addRow(5, modeRow(AOM_Slave));
    grid->addWidget(m_settings[SI_Slave], 5, 6);
    addRow(6, modeRow(AOM_Manual));
    grid->addWidget(m_settings[SI_Designates], 6, 6);
    addRow(7, modeRow(AOM_Standby));
    grid->addItem(new QSpacerItem(24, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 7, 6);

    grid->addWidget(m_autoStow, 8, 0);
    auto *servoRow = new QHBoxLayout;
    servoRow->addItem(expanding());
    servoRow->addWidget(m_servo);
    servoRow->addItem(expanding());
    grid->addLayout(servoRow, 8, 2, 1, 3);
}

AxisModePanel::SettingsId AxisModePanel::currentSettingsId() const
{
    for (QPushButton *button : m_settings) {
        if (button->isChecked())
            return static_cast<SettingsId>(button->property("sid").toInt());
    }
    return SI_TrackChannel;
}

// Replays the model's current status through the same slots that handle live changes, so both give
// the same look.
void AxisModePanel::onStreamsStarted()
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!model)
        return;
    const StatusProto::Status &status = model->status();
    onServoModeChanged(status.servomode());
    for (int axis = Az; axis <= El; ++axis)
        onActiveModeChanged(static_cast<Axis>(axis), status.axis(axis).modeactive());
    // While azimuth is replayed, the both-axes buttons still compare with elevation's earlier
    // state. The elevation pass that follows settles them.
    for (int axis = Az; axis <= El; ++axis) {
        const StatusProto::AxisModeState &states = status.axis(axis).modestate();
        for (int mode = AOM_Standby; mode <= AOM_Track; ++mode)
            onModeStateChanged(static_cast<Axis>(axis), static_cast<AxisOpMode>(mode),
                               static_cast<AxisOpModeState>(stateOf(states, mode)));
    }
    onAutoStowStatusChanged(status.autostow());
}

void AxisModePanel::onStreamsStopped()
{
    // Nothing: the status model resets the buttons, and the auto-stow box
    // belongs to the session, not to the streams.
}

void AxisModePanel::setSettingsButtonVisible(int sid, bool show)
{
    // Both must hold: with FI_ModeSettings off, showing FI_Slave brings up the Slave mode buttons
    // but not their settings button.
    m_settings[sid]->setVisible(show && m_showModeSettings);
}

void AxisModePanel::showFeature(FeatureId id, bool show)
{
    const auto showModes = [&](int mode) {
        for (int column = 0; column < ColumnCount; ++column)
            m_modes[column][mode]->setVisible(show);
    };
    switch (id) {
    case FI_Manual:
        showModes(AOM_Manual);
        break;
    case FI_Slave:
        showModes(AOM_Slave);
        setSettingsButtonVisible(SI_Slave, show);
        break;
    case FI_Search:
        showModes(AOM_Search);
        setSettingsButtonVisible(SI_Search, show);
        break;
    case FI_Acquire:
        for (QPushButton *button : m_acquire)
            button->setVisible(show);
        break;
    case FI_Track:
        showModes(AOM_Track);
        setSettingsButtonVisible(SI_TrackChannel, show);
        break;
    case FI_Camera:
        setSettingsButtonVisible(SI_Camera, show);
        break;
    case FI_Designate: {
        // Remembered because onActiveModeChanged later shows the button only if the feature is on
        // and an axis is in manual.
        m_showDesignate = show;
        m_designate->setVisible(show);
        QSizePolicy policy = m_designate->sizePolicy();
        // With the feature on, the button keeps its room while hidden, so the rows below do not
        // jump as manual mode comes and goes.
        policy.setRetainSizeWhenHidden(show);
        m_designate->setSizePolicy(policy);
        break;
    }
    case FI_ModeSettings:
        // Sets every settings button at once, whatever single features were set before. A caller
        // that wants one of them hidden must hide it after this.
        m_showModeSettings = show;
        for (QPushButton *button : m_settings)
            button->setVisible(show);
        break;
    }
}

// Changes only what is visible and not the m_show flags, so the next showFeature or active mode
// change goes by the flags again.
void AxisModePanel::showModeSettings(bool show)
{
    for (QPushButton *button : m_settings)
        button->setVisible(show);
    m_designate->setVisible(show);
}

void AxisModePanel::onServoModeChanged(ServoMode mode)
{
    switch (mode) {
    case SM_Off:
        m_servo->setProperty("state", QStringLiteral("off"));
        break;
    case SM_Transition:
        m_servo->setProperty("state", QStringLiteral("transition"));
        break;
    case SM_On:
        m_servo->setProperty("state", QStringLiteral("on"));
        break;
    // Disabled and unknown modes keep the last "state" look; only the enabling below changes.
    default:
        break;
    }
    m_servo->setEnabled(mode != SM_Disabled);
    // A style sheet does not look at a changed dynamic property by itself, so the button has to be
    // polished again.
    repolish(m_servo);
}

void AxisModePanel::onServoClicked()
{
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!motion || !model)
        return;
    // The wanted state comes from the status and not from the button. During a transition or while
    // disabled, a click sends nothing.
    const ServoMode mode = model->status().servomode();
    if (mode != SM_Off && mode != SM_On)
        return;
    // The button follows the status: a refusal leaves it and is reported.
    const bool on = mode == SM_Off;
    CommandReport report(m_appData,
                         on ? QStringLiteral("switch the servo power on") : QStringLiteral("switch the servo power off"),
                         this);
    report.add(QStringLiteral("Servo -"), motion->enableServoPower(on));
    report.finish();
}

void AxisModePanel::onModeClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!motion)
        return;
    const int axis = button->property("axis").toInt();
    const int mode = button->property("mode").toInt();
    // These values index ColumnNames and ModeTexts below, so they are checked first.
    if (axis < 0 || axis >= ColumnCount || mode < 0 || mode >= ModeCount)
        return;
    // The buttons follow the status: a refusal leaves them and is reported.
    CommandReport report(m_appData,
                         QStringLiteral("switch %1 to %2").arg(QLatin1String(ColumnNames[axis]),
                                                              QLatin1String(ModeTexts[mode])),
                         this);
    // Column 2 goes out as the both-axes value. Its Track button, for example, is reported as
    // "switch both axes to Track".
    report.add(QStringLiteral("Mode -"), motion->setOpMode(static_cast<Axis>(axis), static_cast<AxisOpMode>(mode)));
    report.finish();
}

void AxisModePanel::onAcquireClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const int axis = button->property("axis").toInt();
    if (axis < 0 || axis >= ColumnCount)
        return;
    // The click has already toggled the button, so its checked state is the one asked for.
    const bool enable = button->isChecked();
    // Shows the request on both single buttons at once. setChecked() emits no clicked, so this
    // slot is not entered again.
    if (axis == Both) {
        m_acquire[Az]->setChecked(enable);
        m_acquire[El]->setChecked(enable);
    }
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!motion) {
        // Nothing can be sent, so all three go back to the status, including the two that a
        // both-axes click has just changed.
        for (QPushButton *each : m_acquire)
            m_state->revert(each);
        return;
    }
    // A command, not an edit: the buttons keep no mark. A refusal puts them
    // back as the status last had them.
    m_state->clearChanges({m_acquire[Az], m_acquire[El], m_acquire[Both]});
    CommandReport report(m_appData,
                         QStringLiteral("switch auto-acquire of %1 %2")
                             .arg(QLatin1String(ColumnNames[axis]), enable ? QStringLiteral("on") : QStringLiteral("off")),
                         this);
    report.add(QStringLiteral("Acquire -"), motion->setAutoAcquire(static_cast<Axis>(axis), enable), [this] {
        for (QPushButton *each : m_acquire)
            m_state->revert(each);
    });
    report.finish();
}

void AxisModePanel::onAcquireChanged(Axis axis, bool enabled)
{
    if (axis != Az && axis != El)
        return;
    m_state->load(m_acquire[axis], enabled);
    // Uses the values loaded from the status, not the checked state, which a click may have
    // changed. Azimuth on and elevation off gives both axes off.
    const QVariant az = m_state->loaded(m_acquire[Az]);
    const QVariant el = m_state->loaded(m_acquire[El]);
    m_state->load(m_acquire[Both], az.toBool() && el.toBool());
}

// The arguments are not used: Designate depends on both axes, as one in manual is enough, so both
// are read from the model.
void AxisModePanel::onActiveModeChanged(Axis, AxisOpMode)
{
    bool manual = false;
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        const StatusProto::Status &status = model->status();
        manual = status.axis(Az).modeactive() == AOM_Manual || status.axis(El).modeactive() == AOM_Manual;
    }
    m_designate->setVisible(m_showDesignate && manual);
}

void AxisModePanel::setModeButtonState(QPushButton *button, int state)
{
    static const char *const names[] = {nullptr, "inactive", "transition", "active", "acquire"};
    // Guards the index into names: state 3 gives "active". A disabled button keeps its last
    // "state" and is only greyed.
    if (state > AOMS_Disabled && state <= AOMS_Acquire)
        button->setProperty("state", QLatin1String(names[state]));
    button->setProperty("opModeState", state);
    button->setEnabled(state != AOMS_Disabled);
    repolish(button);
}

void AxisModePanel::onModeStateChanged(Axis axis, AxisOpMode mode, AxisOpModeState state)
{
    // The both-axes column is refused too, as it is derived from the other two below.
    if (axis < Az || axis > El || mode < AOM_Invalid || mode > AOM_Track)
        return;
    // Has to come before the comparison, which reads the new state back from the button's
    // opModeState property.
    setModeButtonState(m_modes[axis][mode], state);

    QPushButton *both = m_modes[Both][mode];
    const int az = m_modes[Az][mode]->property("opModeState").toInt();
    const int el = m_modes[El][mode]->property("opModeState").toInt();
    // Equal states are passed on as they are. With azimuth at 3 and elevation at 1, both can be
    // used but differ, so the button reads inactive and stays enabled, and a click can bring both
    // axes into the mode. If either is 0, it is disabled.
    if (az == el) {
        setModeButtonState(both, state);
    } else if (az != 0 && el != 0) {
        both->setProperty("state", QStringLiteral("inactive"));
        both->setProperty("opModeState", int(AOMS_Inactive));
        both->setEnabled(true);
        repolish(both);
    } else {
        both->setProperty("opModeState", 0);
        both->setEnabled(false);
        repolish(both);
    }

    // Auto acquire is open on an axis only while its Track mode is, and on both axes only when it
    // is open on each.
    if (mode == AOM_Track) {
        m_acquire[axis]->setEnabled(state != AOMS_Disabled);
        m_acquire[Both]->setEnabled(m_acquire[Az]->isEnabled() && m_acquire[El]->isEnabled());
    }
}

void AxisModePanel::onModeSettingsClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    // An exclusive button stays checked when clicked again, so the signal is also sent for the
    // page already chosen.
    if (button && button->isChecked())
        emit settingsChanged(static_cast<SettingsId>(button->property("sid").toInt()));
}

void AxisModePanel::onAutoStowClicked()
{
    // This panel becomes the place for the box only if the press starts a call or has to rebuild
    // the box.
    AutoStowCall::of(m_appData)->press(this);
}

void AxisModePanel::onAutoStowTaskStatus(StatusCode code, QString message)
{
    AutoStowCall::of(m_appData)->showStatus(code, message, this);
}

void AxisModePanel::onAutoStowTaskError(StatusCode code, QString message)
{
    AutoStowCall::of(m_appData)->showError(code, message, this);
}

void AxisModePanel::onAutoStowStatusChanged(AutoStowStatus status)
{
    m_autoStow->setVisible(status != AS_NotInstalled);
    m_autoStow->setEnabled(status != AS_NotInstalled && status != AS_Disabled);
    m_autoStow->setFlashing(status == AS_Moving);
    // Only the controller's word counts: the default status of a restart of
    // the streams (the same user logging in again) leaves the call's box.
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (model && model->hasControllerStatus())
        AutoStowCall::of(m_appData)->onControllerState(status);
    // Other states keep the last symbol. From unstowed through moving to stowed, the button
    // flashes as "unstowed" until the end position is reported.
    if (status == AS_Unstowed || status == AS_Stowed) {
        m_autoStow->setProperty("state", status == AS_Stowed ? QStringLiteral("stowed")
                                                             : QStringLiteral("unstowed"));
        repolish(m_autoStow);
    }
}

} // namespace Veltrane
