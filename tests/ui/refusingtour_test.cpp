// The window tour under a controller that refuses every read (every Get and
// Is call, and the status of every list) while commands, log-in and the
// subscriptions work: each window, view, page, tab and dialog the other tours
// visit, as a factory user (no editor is held back by the role). On each
// visit the tour checks that
// - every editor, list and switch whose value comes from a read is disabled
//   and says why ("Could not be read: ..."), showing no value; a text field
//   stays open to typing, empty;
// - no number from a refused read is shown;
// - the form's Apply, Save or OK and every switch that writes send nothing
//   the controller did not give: a form sends only the field the tour typed
//   into, a switch whose state is unknown is disabled.
// Calls other than reads reach the controller only from what the tour
// pressed; any other is a failure.
//
// Left out on purpose: controls that move the pedestal or change the
// machine's modes (axis modes, Standby, jog, Stow and auto-stow, Go, Move,
// Move to Sun), the controller's restart, shutdown and firmware update,
// deletions (users, receivers, sources, bands, designates, snapshots, log
// files, NTP servers), logging's start and downloads: they send no value
// that was read, and would change the machine under the tour. The forms
// whose fields hold only what the operator types (a new record, a password,
// the log-in) read nothing and are left as they are.
#include "windowtour.h"

#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/gainwidget.h"
#include "widgets/switchbutton.h"

#include "common.pb.h"
#include "nv-motion.pb.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include <string>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

const char RefusalText[] = "Not available now";
// What the tour types into a text field that could not be read.
const char Typed[] = "typed-by-tour";

std::string methodOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// While it lives, answers each error window a press brings (the reads or
// writes it needed were refused) and keeps its message.
class ErrorAnswerer
{
public:
    ErrorAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *error = visibleWindow<ErrorDialog>()) {
                m_messages << error->findChild<QLabel *>(QStringLiteral("message"))->text();
                error->reject();
            }
        });
        m_timer.start(50);
    }

    const QStringList &messages() const { return m_messages; }

private:
    QTimer m_timer;
    QStringList m_messages;
};

// Calls that change nothing on the controller: reads, and the log-in's.
bool changesNothing(const std::string &method)
{
    return method.rfind("Get", 0) == 0 || method.rfind("Is", 0) == 0 || method == "Login"
           || method == "RefreshAccessToken" || method == "DownloadFile";
}

bool isUnreadToolTip(const QString &toolTip)
{
    return toolTip.startsWith(FormState::unreadToolTip(QString()));
}

bool hasDigit(const QString &text)
{
    for (const QChar c : text) {
        if (c.isDigit())
            return true;
    }
    return false;
}

// The label of widget's row in a grid or form (its text without the colon),
// or empty.
QString rowLabel(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    auto *grid = parent ? qobject_cast<QGridLayout *>(parent->layout()) : nullptr;
    if (!grid)
        return QString();
    const int index = grid->indexOf(const_cast<QWidget *>(widget));
    if (index < 0)
        return QString();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    for (int c = 0; c < column; ++c) {
        QLayoutItem *item = grid->itemAtPosition(row, c);
        if (auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr) {
            QString text = label->text();
            if (text.endsWith(QLatin1Char(':')))
                text.chop(1);
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

// A name for widget that the tables below can match: its object name, else
// its class with its row's label, its group's title or its text.
QString fieldName(const QWidget *widget)
{
    const QString type = QString::fromLatin1(widget->metaObject()->className()).section(QLatin1String("::"), -1);
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
        return type + QLatin1Char(' ') + widget->objectName();
    const QString label = rowLabel(widget);
    if (!label.isEmpty())
        return type + QStringLiteral(" \"") + label + QLatin1Char('"');
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        return type + QStringLiteral(" [") + button->text() + QLatin1Char(']');
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (const auto *group = qobject_cast<const QGroupBox *>(up); group && !group->title().isEmpty())
            return type + QStringLiteral(" in \"") + group->title() + QLatin1Char('"');
    }
    return type;
}

// What an editor shows as its value (a button's text is its label).
QString shownValue(const QWidget *widget)
{
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return QString();
}

// An editor that shows a value: spin boxes, date and time edits, line
// edits open to typing, combo boxes, on/off switches and check boxes other
// than lamps.
bool isEditor(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox *>(parent)
               && !qobject_cast<const QComboBox *>(parent);
    if (qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget))
        return true;
    if (qobject_cast<const SwitchButton *>(widget))
        return true;
    if (qobject_cast<const QCheckBox *>(widget))
        return widget->property("style").toString() != QLatin1String("indicator");
    return false;
}

// A pattern of window names and one of field names (fieldName), anchored.
struct Allowed
{
    const char *window;
    const char *field;
    const char *why;
};

bool matches(const char *pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

template <size_t N>
const Allowed *findAllowed(const Allowed (&table)[N], const QString &window, const QString &field)
{
    for (const Allowed &entry : table) {
        if (matches(entry.window, window) && matches(entry.field, field))
            return &entry;
    }
    return nullptr;
}

// Editors that stay open under refused reads: their value is the operator's
// or the client's own, or comes from the controller's status and events.
const Allowed OwnValues[] = {
    {"refused-settings-client-preferences-.*", ".*", "the client's own preferences"},
    {".*", "QComboBox viewComboBox", "the view the operator picked"},
    {"refused-motion-test-view", "QDoubleSpinBox \"(Az|EL)\"", "the operator's targets of a motion test"},
    {"refused-scope-view", ".*", "the scope's own traces, channel and time range"},
    {"refused-settings-hardware-stow", "QDoubleSpinBox (display|encoder)(Azimuth|Elevation)",
     "the pedestal's positions, from its status"},
    // Choosing a gain commands both of its outputs; the lit one comes from
    // the reads and events, none while unknown.
    {".*", "SwitchButton \\[(Hi|Md|Lo)\\]", "a gain names both of its outputs"},
    {"refused-true-north-.*", "QDoubleSpinBox (target(El|Az)|boresight(El|Az)|landmarkAz)",
     "the operator's positions to move to and the reference's known azimuth"},
};

// An input test takes both axes from their input devices while it is open
// and gives them back when it goes (the scope recorder is visited next):
// each change of input mode stops its axis, a MoveVelocity of 0 that
// carries nothing read.
const char *const StopsWhileVisiting = "refused-tools-(handwheel-test|joystick-test|scope-recorder)";

bool isStop(const RecordedCall &call)
{
    return methodOf(call.method) == "MoveVelocity"
        && call.request<Norvastile::Proto::Motion::MoveVelocityRequest>().velocity() == 0.0;
}

// Controls the tour presses whose calls are the operator's command and carry
// no value that was read.
const Allowed Commands[] = {
    {".*", "SwitchButton \\[(Hi|Md|Lo)\\]", "a gain names both of its outputs"},
    {"refused-settings-hardware-stow", "QPushButton \\[Set as Stow Position\\]",
     "the pedestal's present position, from its status"},
    // The wizard's own step: the clean-up undoes it with LoadConfiguration,
    // the controller reloading its stored range, which needs nothing read.
    {"refused-true-north-06-find-sun", "QPushButton \\[Next\\]",
     "narrows the dynamic bandwidth range to the wizard's fixed 0.5 to 0.75 for sun tracking"},
    {"refused-true-north-.*", "QPushButton \\[Cancel\\]",
     "the clean-up has the controller reload its stored bandwidth range"},
};

// Windows whose presses (the command hook) send only what Commands lets
// them: what they would send is computed from reads.
const char *const CheckedCommandWindows = "refused-true-north-.*";

// Windows whose form holds only what the operator types: nothing in them was
// read, and their Save, Create or Apply would make a record or a password of
// the tour's.
const char *const OwnEntryWindows[] = {
    "refused-tools-change-password",
    "refused-tools-manage-users-add",
    "refused-settings-.*-add",
    "refused-log-start",
    "refused-help-firmware-update",
};

bool isOwnEntry(const QString &name)
{
    for (const char *pattern : OwnEntryWindows) {
        if (matches(pattern, name))
            return true;
    }
    return false;
}

class RefusingTour : public WindowTour
{
protected:
    RefusingTour()
        : WindowTour(Auth::USER_ROLE_FACTORY, "factory",
                     ControllerSimOptions::Refusal{ErrorNotAllowed, RefusalText})
    {
    }

    void TearDown() override { expectOnlyReads(QStringLiteral("the end of the tour")); }

    void afterVisit(QWidget *window, const QString &name) override;
    void leave(QWidget *window, const QString &name) override;
    void command(const QString &what, const std::function<void()> &press) override;

    // Every call since the last check changes nothing on the controller.
    void expectOnlyReads(const QString &where);
    // The calls since the last check that change something, as methods with
    // their serialized requests.
    std::vector<RecordedCall> newWrites();

    void checkEditors(QWidget *window, const QString &name);
    void checkLists(QWidget *window, const QString &name);
    void pressSwitches(QWidget *window, const QString &name);
    // Presses button (Apply, Save, OK) of the form in root: after typing into
    // a text field that could not be read when there is one, the calls it
    // makes must carry that text; without, it must make none.
    void pressApply(QWidget *root, QAbstractButton *button, const QString &where);

    size_t m_seen = 0;
    // The window visited last.
    QString m_visited;
};

void RefusingTour::expectOnlyReads(const QString &where)
{
    for (const RecordedCall &call : newWrites())
        if (!(isStop(call) && matches(StopsWhileVisiting, where)))
            ADD_FAILURE() << where.toStdString() << ": " << methodOf(call.method) << " reached the controller";
}

std::vector<RecordedCall> RefusingTour::newWrites()
{
    const std::vector<RecordedCall> calls = sim->fake().calls();
    std::vector<RecordedCall> writes;
    for (size_t i = m_seen; i < calls.size(); ++i) {
        if (!changesNothing(methodOf(calls[i].method)))
            writes.push_back(calls[i]);
    }
    m_seen = calls.size();
    return writes;
}

void RefusingTour::command(const QString &what, const std::function<void()> &press)
{
    expectOnlyReads(QStringLiteral("before ") + what);
    QStringList answered;
    {
        const ErrorAnswerer answerer;
        press();
        WindowTour::settleLayouts();
        answered = answerer.messages();
    }
    const std::vector<RecordedCall> writes = newWrites(); // the command's own calls
    if (!matches(CheckedCommandWindows, m_visited))
        return;
    const QString field = QStringLiteral("QPushButton [") + what + QLatin1Char(']');
    const std::string where = m_visited.toStdString() + ": " + field.toStdString();
    if (findAllowed(Commands, m_visited, field))
        return;
    for (const RecordedCall &call : writes)
        ADD_FAILURE() << where << " sent " << methodOf(call.method);
    // What it could not compute is refused with the reason.
    if (writes.empty() && what.startsWith(QLatin1String("Set Current Position as "))) {
        EXPECT_TRUE(answered.join(QLatin1Char('\n')).contains(QLatin1String(RefusalText)))
            << where << " refused without the reason: " << answered.join(QLatin1String(" | ")).toStdString();
    }
}

void RefusingTour::afterVisit(QWidget *visited, const QString &name)
{
    // Pressing switches runs event loops: the window is held guarded.
    const QPointer<QWidget> window = visited;
    m_visited = name;
    expectOnlyReads(name);
    if (!isOwnEntry(name))
        checkEditors(window, name);
    checkLists(window, name);
    pressSwitches(window, name);
    if (!window)
        return;
    // A settings page's own buttons: its Apply and the like.
    if (auto *settings = qobject_cast<SettingsDialog *>(window.data())) {
        // Each press runs an event loop: the page and its buttons are held
        // as guarded pointers across them.
        const QPointer<QWidget> page = settings->view()->currentPanel();
        if (!page || name.contains(QLatin1String("client-preferences")))
            return;
        QList<QPointer<QPushButton>> buttons;
        for (QPushButton *button : page->findChildren<QPushButton *>())
            buttons << button;
        for (const QPointer<QPushButton> &guard : buttons) {
            if (!page || !guard)
                continue;
            const QString text = guard->text();
            if (!guard->isVisible() || !guard->isEnabled()
                || (text != QLatin1String("Apply") && !text.startsWith(QLatin1String("Set "))))
                continue;
            if (findAllowed(Commands, name, QStringLiteral("QPushButton [") + text + QLatin1Char(']')))
                command(text, [&guard] {
                    if (guard)
                        click(guard);
                });
            else
                pressApply(page, guard, name + QLatin1String(" [") + text + QLatin1Char(']'));
        }
    }
}

void RefusingTour::checkEditors(QWidget *window, const QString &name)
{
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() != window || !widget->isVisible() || !isEditor(widget))
            continue;
        const QString field = fieldName(widget);
        const std::string where = name.toStdString() + ": " + field.toStdString();
        const QString shown = shownValue(widget);
        const bool unread = isUnreadToolTip(widget->toolTip());
        if (unread) {
            // No value: a dash, an empty field, no entry.
            EXPECT_FALSE(!qobject_cast<QAbstractButton *>(widget) && hasDigit(shown)) << where << " shows \"" << shown.toStdString() << "\"";
            if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
                EXPECT_EQ(combo->currentIndex(), -1) << where;
            }
            // Open to typing only as an empty text field.
            if (widget->isEnabled()) {
                EXPECT_TRUE(qobject_cast<QLineEdit *>(widget) && shown.isEmpty())
                    << where << " is enabled, showing \"" << shown.toStdString() << "\"";
            }
            continue;
        }
        if (!widget->isEnabled())
            continue;
        if (findAllowed(OwnValues, name, field))
            continue;
        ADD_FAILURE() << where << " is enabled, showing \"" << shown.toStdString()
                      << "\", and does not say it could not be read";
    }
}

void RefusingTour::checkLists(QWidget *window, const QString &name)
{
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (view->window() != window || !view->isVisible() || !view->model() || qobject_cast<QHeaderView *>(view))
            continue;
        const QString field = fieldName(view);
        if (isUnreadToolTip(view->toolTip())) {
            EXPECT_FALSE(view->isEnabled()) << name.toStdString() << ": " << field.toStdString();
            continue;
        }
        // Every list of the client is the controller's: under refused
        // reads an empty one must say why.
        if (view->model()->rowCount() == 0)
            ADD_FAILURE() << name.toStdString() << ": " << field.toStdString()
                          << " lists nothing and does not say it could not be read";
    }
}

void RefusingTour::pressSwitches(QWidget *window, const QString &name)
{
    // The window's switches, found again before each press: a press may
    // change the window.
    QList<QPointer<SwitchButton>> switches;
    for (SwitchButton *button : window->findChildren<SwitchButton *>()) {
        if (button->window() == window && button->isVisible())
            switches << button;
    }
    if (name.contains(QLatin1String("client-preferences")))
        return;
    const ErrorAnswerer answerer;
    for (const QPointer<SwitchButton> &button : switches) {
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        const QString field = fieldName(button);
        const std::string where = name.toStdString() + ": " + field.toStdString();
        expectOnlyReads(QStringLiteral("before ") + field);
        click(button);
        if (button && button->isCheckable() && !button->autoExclusive())
            click(button); // and back
        WindowTour::settleLayouts();
        const std::vector<RecordedCall> writes = newWrites();
        if (writes.empty() || findAllowed(Commands, name, field))
            continue;
        for (const RecordedCall &call : writes)
            ADD_FAILURE() << where << " is enabled, and pressing it sent " << methodOf(call.method);
    }
}

void RefusingTour::pressApply(QWidget *root, QAbstractButton *button, const QString &where)
{
    expectOnlyReads(QStringLiteral("before ") + where);
    const QPointer<QAbstractButton> guard(button);
    // The first text field that could not be read, typed into.
    bool typed = false;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly() && isUnreadToolTip(edit->toolTip())) {
            edit->setFocus();
            QTest::keyClicks(edit, QLatin1String(Typed));
            typed = true;
            break;
        }
    }
    const ErrorAnswerer answerer;
    if (guard)
        click(guard);
    WindowTour::settleLayouts();
    for (const RecordedCall &call : newWrites()) {
        const std::string method = methodOf(call.method);
        if (method == "SaveConfiguration" && typed)
            continue;
        bool carriesTyped = false;
        for (const std::string &request : call.requests)
            carriesTyped = carriesTyped || request.find(Typed) != std::string::npos;
        if (!typed || !carriesTyped)
            ADD_FAILURE() << where.toStdString() << " sent " << method
                          << (typed ? ", which is not the field typed into" : ", with no field typed into");
    }
}

void RefusingTour::leave(QWidget *window, const QString &shortName)
{
    const QString name = QStringLiteral("refused-") + shortName;
    const bool ownEntry = isOwnEntry(name);
    QPushButton *own = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->window() == window && button->isDefault() && button->isVisible() && button->isEnabled())
            own = button;
    }
    const QPointer<QWidget> guard(window);
    if (own && !ownEntry)
        pressApply(window, own, name + QLatin1String(" [") + own->text() + QLatin1Char(']'));
    if (guard && guard->isVisible())
        WindowTour::leave(guard, shortName);
}

} // namespace

TEST_F(RefusingTour, ControlWindowViewsAndPanels)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitStandardView(window);
    visitTimeStatus(window);
    visitChannelSettings(window);
    visitOperatorViews(window);
    visitRestartQuestions(window);
    visitStatusWindow(window);
    visitExitQuestion(window);
}

TEST_F(RefusingTour, ToolsLoggingAndHelp)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitInputTests(window);
    visitScopeRecorder(window);
    visitPasswordAndUsers(window);
    visitLogging(window);
    visitHelp(window, false);
}

TEST_F(RefusingTour, TrueNorthWizard)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitTrueNorthWizard(window);
}

TEST_F(RefusingTour, Settings)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    QPointer<SettingsDialog> dialog = visitSettingsAndDialogs(window);
    ASSERT_TRUE(dialog);
    dialog->close();
}
