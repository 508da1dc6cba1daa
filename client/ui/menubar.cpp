/*
 * Lays out a strip of buttons, two drop-down menus and a view selector, and keeps them in step
 * with the connection, the user's role, the log state and the system status. Two tables describe
 * the tools menu: one gives text, icon and target of an entry, the other who may use it. Most
 * clicks are simply passed on to another MenuBar member, while starting and stopping the log, help
 * and raising windows are handled here. The channel's stream signals drive the rest: a start reads
 * log state and role afresh, a stop clears the log state. MenuBarPrivate holds the widgets and
 * actions these steps share.
 */
#include "ui/menubar.h"

#include "dialogs/helpdialog.h"
#include "dialogs/logstartdialog.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/iconfont.h"
#include "widgets/notificationbutton.h"
#include "widgets/repolish.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMetaEnum>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace Veltrane {

namespace Auth = Norvastile::Proto::Auth;
using Tool = MenuBar::Tool;

namespace {

// Who may use a tool entry, and whether the others see it disabled or not
// at all.
enum class Gate { Always, Operate, OperateElseHidden, AdminElseHidden };

// The gate needs a role and takes effect when the streams start; the two flags cover the times
// when there is no session to take a role from.
struct ToolRule
{
    Tool tool;
    Gate gate;
    bool enabledAtStart;     // before the streams first start
    bool hiddenWhileStopped; // hidden and disabled when the streams stop
};

constexpr ToolRule ToolRules[] = {
    {Tool::TrueNorth, Gate::Operate, true, false},
    {Tool::HandwheelTest, Gate::Operate, true, false},
    {Tool::JoystickTest, Gate::Operate, true, false},
    {Tool::SaveWindowLayout, Gate::Always, true, false},
    {Tool::BringWindowsToFront, Gate::Always, true, false},
    {Tool::ScopeRecorder, Gate::Operate, true, false},
    {Tool::ChangePassword, Gate::OperateElseHidden, true, false},
    {Tool::ManageUsers, Gate::AdminElseHidden, false, true},
    {Tool::RestartNvcu, Gate::Operate, true, false},
    {Tool::ShutdownNvcu, Gate::Operate, true, false},
};

// There is no fallback: a Tool without a row in ToolRules runs into Q_UNREACHABLE, which is
// undefined behaviour. A new Tool value therefore needs its rule before it is used in ToolEntries
// or passed to access().
const ToolRule &ruleOf(Tool tool)
{
    for (const ToolRule &rule : ToolRules) {
        if (rule.tool == tool)
            return rule;
    }
    Q_UNREACHABLE();
}

// The roles are listed by name instead of compared by value, so a role added later may do nothing
// until it is entered here.
bool mayOperate(Auth::UserRole role)
{
    return role == Auth::USER_ROLE_OPERATE || role == Auth::USER_ROLE_ADMIN
           || role == Auth::USER_ROLE_FACTORY;
}

// Each role accepted here is also accepted by mayOperate; keep it so when changing either list.
bool mayAdminister(Auth::UserRole role)
{
    return role == Auth::USER_ROLE_ADMIN || role == Auth::USER_ROLE_FACTORY;
}

// Marks an entry without an icon; the constructor then leaves the action's icon unset.
constexpr uint NoGlyph = 0;

// The entries of the tools menu; a separator parts two groups.
struct ToolEntry
{
    Tool tool;
    int group;
    const char *text;
    uint glyph;
    const char *toolTip;
    int shortcut; // a Qt key combination, 0 for none
    void (MenuBar::*run)();
};

// Groups: 0 "True North"; 1 the hand-wheel and joystick tests; 2 the window
// commands; 3 "Scope Recorder"; 4 "Change Password" and "Manage Users"; 5 the
// controller's restart and shutdown.
const ToolEntry ToolEntries[] = {
    {Tool::TrueNorth, 0, "True North", IconFont::LocationArrow, "True North Wizard", 0,
     &MenuBar::trueNorthClicked},
    {Tool::HandwheelTest, 1, "Handwheel Test", IconFont::Dharmachakra, "Hand Wheel Input Test", 0,
     &MenuBar::handwheelTestClicked},
    {Tool::JoystickTest, 1, "Joystick Test", IconFont::Joystick, "Jyostick Input Test", 0,
     &MenuBar::joystickTestClicked},
    {Tool::SaveWindowLayout, 2, "Save Window Layout", IconFont::Window, "Save current window layout",
     Qt::ALT | Qt::Key_L, &MenuBar::saveWindowLayout},
    {Tool::BringWindowsToFront, 2, "Bring Windows to Front", NoGlyph,
     "Bring windows back to front, so they are visible", Qt::ALT | Qt::Key_F,
     &MenuBar::bringWindowsToFront},
    {Tool::ScopeRecorder, 3, "Scope Recorder", IconFont::RecordVinyl, "Scope Snapshot Recorder", 0,
     &MenuBar::scopeRecorderClicked},
    {Tool::ChangePassword, 4, "Change Password", IconFont::UserSecret, "Change current user's password",
     0, &MenuBar::changePasswordClicked},
    {Tool::ManageUsers, 4, "Manage Users", IconFont::Users, "Add, Edit, and Remove user accounts.", 0,
     &MenuBar::manageUsersClicked},
    {Tool::RestartNvcu, 5, "Restart NVCU", IconFont::Redo, "Restart Norvastile Antenna Controller", 0,
     &MenuBar::restartNvcuClicked},
    {Tool::ShutdownNvcu, 5, "Shutdown NVCU", IconFont::PowerOff,
     "Shutdown Norvastile Antenna Controller", 0, &MenuBar::shutdownNvcuClicked},
};

constexpr int ButtonGlyphPixels = 16;

// Windows that the operator arranges (not menus, tool tips or the splash).
bool isArrangedWindow(const QWidget *widget)
{
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// Only the minimized bit is cleared, so a window that is both minimized and maximized comes back
// maximized. raise() changes the stacking and activateWindow() asks for the keyboard focus; one
// does not replace the other.
void bringToFront(QWidget *widget)
{
    if (widget->isMinimized())
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->raise();
    widget->activateWindow();
}

} // namespace

class MenuBarPrivate
{
public:
    void applyRole(Auth::UserRole role);

    QSharedPointer<AppData> appData;
    QPushButton *serverButton = nullptr;
    QPushButton *logButton = nullptr;
    NotificationButton *statusButton = nullptr;
    QPushButton *settingsButton = nullptr;
    QPushButton *helpButton = nullptr;
    QAction *logSettings = nullptr;
    QPushButton *toolsButton = nullptr;
    QPushButton *newWindowButton = nullptr;
    QLabel *labelLogo = nullptr;
    QLabel *labelView = nullptr;
    QComboBox *viewComboBox = nullptr;
    QMenu *logMenu = nullptr;
    QMenu *toolsMenu = nullptr;
    QAction *logEnable = nullptr;
    // Filled once by the constructor and then walked by applyRole and onStreamsStopped. The
    // actions belong to toolsMenu, the map only points to them.
    QMap<Tool, QAction *> tools;
    // Opened when the streams start, before the log service is connected through it, and closed
    // when they stop.
    StreamGate events;
    // Makes the dialog that onLogEnable runs. setLogStartDialogFactory can replace it, and
    // onLogEnable copes with an empty factory as well as with a null result.
    MenuBar::LogStartDialogFactory logStartDialog = [](QSharedPointer<AppData> appData) -> QDialog * {
        return new LogStartDialog(std::move(appData));
    };
};

// Overwrites both visibility and enabled state of each tool, so whatever the start flags or a
// stream stop left behind is replaced by the rule for this role.
void MenuBarPrivate::applyRole(Auth::UserRole role)
{
    for (auto it = tools.cbegin(); it != tools.cend(); ++it) {
        const MenuBar::Access access = MenuBar::access(it.key(), role);
        it.value()->setVisible(access.visible);
        it.value()->setEnabled(access.enabled);
    }
}

// Decides from the rule table and the role alone, without looking at a menu bar. The result is
// visible first, enabled second. For USER_ROLE_OPERATE, ChangePassword gives {true, true} and
// ManageUsers {false, false}; a role that may not operate still sees RestartNvcu, but disabled:
// {true, false}.
MenuBar::Access MenuBar::access(Tool tool, Auth::UserRole role)
{
    switch (ruleOf(tool).gate) {
    case Gate::Always:
        return {true, true};
    case Gate::Operate:
        return {true, mayOperate(role)};
    case Gate::OperateElseHidden:
        return {mayOperate(role), mayOperate(role)};
    case Gate::AdminElseHidden:
        return {mayAdminister(role), mayAdminister(role)};
    }
    Q_UNREACHABLE();
}

MenuBar::MenuBar(QSharedPointer<AppData> appData, QWidget *parent)
    : QFrame(parent), d_ptr(new MenuBarPrivate)
{
    Q_D(MenuBar);
    d->appData = std::move(appData);

    setObjectName(QStringLiteral("Veltrane__MenuBar"));
    resize(888, 40);
    setWindowTitle(QStringLiteral("Form"));
    // A strip: the view below takes the spare height, also while there is none.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Takes a button already built, so that the NotificationButton gets the same look as the plain
    // ones. setParent hands the button's ownership to the bar.
    auto glyphButton = [this](QPushButton *button, const char *name, IconFont::Glyph glyph,
                              const char *toolTip) {
        button->setParent(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(IconFont::font(ButtonGlyphPixels));
        button->setText(IconFont::text(glyph));
        button->setToolTip(QString::fromUtf8(toolTip));
        button->setProperty("control", QStringLiteral("toolbutton"));
        return button;
    };
    d->serverButton = glyphButton(new QPushButton, "serverButton", IconFont::Server,
                                  "Disconnect/Change Server");
    d->logButton = glyphButton(new QPushButton, "logButton", IconFont::ClipboardList,
                               "Enable/Disable Logging");
    d->logButton->setCheckable(true);
    d->logButton->setProperty("state", QStringLiteral("pass"));
    d->statusButton = new NotificationButton;
    // The returned pointer is dropped because it is a plain QPushButton; statusButton keeps the
    // derived type that setLevel and setFlashing need.
    glyphButton(d->statusButton, "statusButton", IconFont::ExclamationTriangle, "System Status");
    d->settingsButton = glyphButton(new QPushButton, "settingsButton", IconFont::Cog,
                                    "System Settings");
    d->toolsButton = glyphButton(new QPushButton, "toolsButton", IconFont::Tools, "System Tools");
    d->helpButton = glyphButton(new QPushButton, "helpButton", IconFont::Question, "Help");
    d->newWindowButton = glyphButton(new QPushButton, "newWindowButton", IconFont::Window,
                                     "Open New Window");

    d->labelLogo = new QLabel(this);
    d->labelLogo->setObjectName(QStringLiteral("labelLogo"));
    d->labelLogo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    d->labelLogo->setMinimumSize(220, 32);
    d->labelLogo->setBaseSize(220, 32);
    d->labelLogo->setPixmap(QPixmap(QStringLiteral(":/images/veltrane_logo.png")));
    d->labelLogo->setScaledContents(false);
    d->labelLogo->setAlignment(Qt::AlignCenter);

    d->labelView = new QLabel(QStringLiteral("View:"), this);
    d->labelView->setObjectName(QStringLiteral("labelView"));
    d->viewComboBox = new QComboBox(this);
    d->viewComboBox->setObjectName(QStringLiteral("viewComboBox"));

    auto group = [](const char *name) {
        auto *layout = new QHBoxLayout;
        layout->setObjectName(QString::fromLatin1(name));
        layout->setContentsMargins(4, 4, 4, 4);
        return layout;
    };
    auto spacer = [] { return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    QHBoxLayout *left = group("layoutLeft");
    // The cast gives the list a single element type; without it the braces mix two pointer types
    // and the loop does not compile.
    for (QPushButton *button : {d->serverButton, d->logButton,
                                static_cast<QPushButton *>(d->statusButton), d->settingsButton,
                                d->toolsButton, d->helpButton})
        left->addWidget(button);
    left->addItem(spacer());
    QHBoxLayout *center = group("layoutCenter");
    center->addItem(spacer());
    center->addWidget(d->labelLogo);
    center->addItem(spacer());
    QHBoxLayout *right = group("layoutRight");
    right->addItem(spacer());
    right->addWidget(d->labelView);
    right->addWidget(d->viewComboBox);
    right->addWidget(d->newWindowButton);

    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout_4"));
    row->setContentsMargins(0, 0, 0, 0);
    // Equal stretch gives the three groups equal widths as long as their contents fit, which keeps
    // the logo in the middle of the bar. At 888 pixels each gets about 296, less the spacing. The
    // expanding spacers inside push the left group to the left and the right group to the right.
    row->addLayout(left, 1);
    row->addLayout(center, 1);
    row->addLayout(right, 1);

    // Log menu.
    d->logMenu = new QMenu(this);
    d->logMenu->setObjectName(QStringLiteral("logMenu"));
    d->logMenu->setToolTipsVisible(true);
    d->logEnable = d->logMenu->addAction(QStringLiteral("Enable"));
    d->logEnable->setObjectName(QStringLiteral("actionLogEnable"));
    d->logEnable->setToolTip(QStringLiteral("Enable/Disable logging."));
    // Being checkable, the action flips its mark before triggered is sent, and the new state
    // arrives as the argument of onLogEnable.
    d->logEnable->setCheckable(true);
    d->logMenu->addSeparator();
    d->logSettings = d->logMenu->addAction(IconFont::icon(IconFont::Cogs, QColor(0, 0, 0, 255)),
                                           QStringLiteral("Settings"));
    d->logSettings->setObjectName(QStringLiteral("actionLogSettings"));
    d->logSettings->setToolTip(
        QStringLiteral("Configure log data items and rate. Logging must be stopped."));
    QAction *logFiles = d->logMenu->addAction(
        IconFont::icon(IconFont::FolderOpen, QColor(0, 0, 0, 255)), QStringLiteral("File Management"));
    logFiles->setObjectName(QStringLiteral("actionLogFiles"));
    logFiles->setToolTip(QStringLiteral("Manage previously recorded log files."));
    d->logButton->setMenu(d->logMenu);
    connect(d->logEnable, &QAction::triggered, this, &MenuBar::onLogEnable);
    connect(d->logSettings, &QAction::triggered, this, &MenuBar::logSettings);
    connect(logFiles, &QAction::triggered, this, &MenuBar::logFiles);

    // Tools menu.
    d->toolsMenu = new QMenu(this);
    d->toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    d->toolsMenu->setToolTipsVisible(true);
    // A separator goes in wherever the group number changes, and -1 keeps one from appearing at
    // the top. Groups 0, 1, 1, 2 give a separator before the first 1 and before the 2, none
    // between the two 1s. Entries of one group must therefore stand next to each other in
    // ToolEntries.
    int lastGroup = -1;
    for (const ToolEntry &entry : ToolEntries) {
        if (lastGroup >= 0 && entry.group != lastGroup)
            d->toolsMenu->addSeparator();
        lastGroup = entry.group;
        QAction *action = d->toolsMenu->addAction(QString::fromUtf8(entry.text));
        // The object name is built from the enumerator's key, for example actionTrueNorth, so
        // renaming a Tool value also renames its action for anything that looks it up by name.
        action->setObjectName(QStringLiteral("action%1").arg(QString::fromLatin1(
            QMetaEnum::fromType<Tool>().valueToKey(int(entry.tool)))));
        if (entry.glyph != NoGlyph)
            action->setIcon(IconFont::icon(IconFont::Glyph(entry.glyph), QColor(0, 0, 0, 255)));
        action->setToolTip(QString::fromUtf8(entry.toolTip));
        if (entry.shortcut != 0) {
            action->setShortcut(QKeySequence(entry.shortcut));
            // The hidden menu does not carry shortcuts; the visible bar does.
            addAction(action);
        }
        const ToolRule &rule = ruleOf(entry.tool);
        action->setEnabled(rule.enabledAtStart);
        // triggered carries a checked flag; run takes no argument, so Qt drops it.
        connect(action, &QAction::triggered, this, entry.run);
        d->tools.insert(entry.tool, action);
    }
    d->toolsButton->setMenu(d->toolsMenu);

    connect(d->serverButton, &QPushButton::clicked, this, &MenuBar::changeServer);
    connect(d->statusButton, &QPushButton::clicked, this, &MenuBar::statusClicked);
    connect(d->settingsButton, &QPushButton::clicked, this, &MenuBar::settingsClicked);
    connect(d->newWindowButton, &QPushButton::clicked, this, &MenuBar::newWindowClicked);
    connect(d->helpButton, &QPushButton::clicked, this, &MenuBar::onHelpClicked);
    // QOverload picks the int signal where Qt offers a second one with a text. The connection
    // stands before any view exists, so the selection made by the first addView is reported as
    // well.
    connect(d->viewComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MenuBar::onViewChanged);

    // Without AppData the bar still has its widgets and menus, but follows neither status nor
    // connection.
    if (!d->appData)
        return;
    // Both signals lead to one slot, which reads the model again and does not depend on which of
    // them came.
    if (auto model = d->appData->statusModel()) {
        connect(model.data(), &StatusModel::warningsChanged, this, &MenuBar::onWarningOrFault);
        connect(model.data(), &StatusModel::faultsChanged, this, &MenuBar::onWarningOrFault);
    }
    if (auto channel = d->appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &MenuBar::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, &MenuBar::onStreamsStopped);
        // A bar created during a session, as for an additional control window, has missed the
        // start signal, so the slot is called by hand. It has to come last: it uses the buttons,
        // the log menu and the filled tools map.
        if (channel->isConnected())
            onStreamsStarted();
    }
}

MenuBar::~MenuBar() = default;

void MenuBar::setLogStartDialogFactory(LogStartDialogFactory factory)
{
    Q_D(MenuBar);
    d->logStartDialog = std::move(factory);
}

// Runs at each start of the streams and takes nothing over from the session before. A missing
// service only skips its own part.
void MenuBar::onStreamsStarted()
{
    Q_D(MenuBar);
    if (auto log = findService<LogClientService>(d->appData.data())) {
        d->events.open();
        // Subscribed before the state is read, so that a change right after the reading is still
        // reported.
        d->events.connect(log.data(), &LogClientService::onEnableChanged, this, &MenuBar::onLogEnableChanged);
        bool logging = false;
        if (log->getEnable(logging))
            logging = false; // refused: shown as a failed read is
        setLogging(logging);
    }
    // The role comes from the current access token each time, since another user may have logged
    // in since the last start.
    if (auto auth = findService<AuthClientService>(d->appData.data()))
        d->applyRole(auth->accessToken().role());
    // The argument has no effect; the call only brings the status button up to date with the
    // model.
    onWarningOrFault(false);
}

void MenuBar::onStreamsStopped()
{
    Q_D(MenuBar);
    // The gate closes before the log state is cleared, so that the cleared state is the last one
    // set.
    d->events.close();
    setLogging(false);
    for (auto it = d->tools.cbegin(); it != d->tools.cend(); ++it) {
        // Of the present rules only ManageUsers has this flag. The other entries keep what
        // applyRole last gave them until the next start.
        if (ruleOf(it.key()).hiddenWhileStopped) {
            it.value()->setVisible(false);
            it.value()->setEnabled(false);
        }
    }
}

void MenuBar::onLogEnableChanged(bool enable)
{
    setLogging(enable);
}

// The one place that sets the log state, which keeps button, menu entry and settings in agreement:
// the settings are open only while nothing is logged. setChecked sends toggled but not triggered,
// so a state from the controller does not come back as an operator's command through onLogEnable.
void MenuBar::setLogging(bool logging)
{
    Q_D(MenuBar);
    d->logButton->setChecked(logging);
    repolish(d->logButton);
    d->logEnable->setChecked(logging);
    d->logSettings->setEnabled(!logging);
}

void MenuBar::onHelpClicked()
{
    Q_D(MenuBar);
    auto *dialog = new HelpDialog(d->appData, this);
    // show() returns at once, so the dialog has to dispose of itself on either result. deleteLater
    // is used because the dialog is still sending its signal at that moment.
    dialog->setModal(true);
    connect(dialog, &QDialog::accepted, dialog, &QWidget::close);
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QWidget::close);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

// Runs on the operator's click only, with the mark already flipped by Qt: true asks for a start,
// false for a stop. A stop is sent directly, a start goes through the dialog first.
void MenuBar::onLogEnable(bool enable)
{
    Q_D(MenuBar);
    auto log = findService<LogClientService>(d->appData.data());
    if (!log)
        return;
    if (!enable) {
        // A Status that tests true means refused. After an accepted stop nothing is set here; the
        // button and the settings entry follow when onLogEnableChanged reports it.
        const Core::Status stopped = log->stopLog();
        if (!stopped)
            return;
        // Still logging, as far as is known: the entry is checked again, from
        // the controller's word when it gives it.
        bool logging = true;
        // Set again after a refused read, so that the result does not depend on what the call left
        // in the variable.
        if (log->getEnable(logging))
            logging = true;
        {
            // The mark is put back without the action announcing a change, as nothing has changed
            // at the controller.
            const QSignalBlocker blocker(d->logEnable);
            setLogging(logging);
        }
        CommandReport report(d->appData, QStringLiteral("stop logging"), this);
        report.add(QStringLiteral("Stop -"), stopped);
        report.finish();
        return;
    }
    // The entry follows the controller, which reports the start.
    d->logEnable->setChecked(false);
    if (!d->logStartDialog)
        return;
    QDialog *dialog = d->logStartDialog(d->appData);
    if (!dialog)
        return;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    // finished comes along with accepted or rejected, so deleteLater is called twice; Qt still
    // deletes the dialog once. Nothing may use the pointer after exec().
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->exec();
}

// Sends the position in the box together with the number the view was added under; the two need
// not agree. A view added first with number 7 goes out as 0 and 7.
void MenuBar::onViewChanged(int index)
{
    Q_D(MenuBar);
    Q_UNUSED(index)
    emit viewChanged(d->viewComboBox->currentIndex(), d->viewComboBox->currentData());
}

// The number is stored as the item's data, where setView searches for it and onViewChanged reads
// it.
void MenuBar::addView(QString name, int index)
{
    Q_D(MenuBar);
    d->viewComboBox->addItem(QIcon(), name, index);
    // Qt selects the first item added to an empty box by itself; this catches a box that has items
    // but no selection.
    if (d->viewComboBox->currentIndex() < 0)
        d->viewComboBox->setCurrentIndex(0);
}

// Takes a view number, not a position. With views 3 and 5 added in that order, setView(5) selects
// position 1, and the unknown 9 falls back to position 0. viewChanged follows only if the position
// really changes.
void MenuBar::setView(int view)
{
    Q_D(MenuBar);
    const int entry = d->viewComboBox->findData(view, Qt::UserRole, Qt::MatchExactly);
    d->viewComboBox->setCurrentIndex(entry >= 0 ? entry : 0);
}

// The argument cannot tell the whole state, since faults and warnings may exist together, so both
// are read from the model. Faults win: with both present the level is error, and once the faults
// are gone the same call turns it to warning.
void MenuBar::onWarningOrFault(bool fault)
{
    Q_D(MenuBar);
    Q_UNUSED(fault)
    const QSharedPointer<StatusModel> model = d->appData ? d->appData->statusModel() : nullptr;
    if (!model)
        return;
    if (model->faults()) {
        d->statusButton->setLevel(QStringLiteral("error"));
        d->statusButton->setFlashing(true);
    } else if (model->warnings()) {
        d->statusButton->setLevel(QStringLiteral("warning"));
        d->statusButton->setFlashing(true);
    } else {
        d->statusButton->setFlashing(false);
    }
}

void MenuBar::bringWindowsToFront()
{
    // Windows the operator has open, this one last so that it ends on top.
    // Hidden ones (closed dialogs, menus, tool tips) stay hidden.
    QWidget *own = window();
    // A minimized window still counts as visible in Qt, so it is restored here too. The order of
    // this list is not the stacking order, so only the place of this window, on top, is certain
    // afterwards.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != own && widget->isVisible() && isArrangedWindow(widget))
            bringToFront(widget);
    }
    if (own && own->isVisible())
        bringToFront(own);
}

} // namespace Veltrane
