// The window tour under a controller that refuses every read (every Get and
// Is call, and the status of every list) while commands, log-in and the
// subscriptions work: each window, view, page, tab and dialog the other tours
// visit, as a factory user (no editor is held back by the role). On each
// visit the tour checks that
// - every editor, list and switch whose value comes from a read is disabled
//   and says why ("Could not be read: ..."), showing no value; a text field
//   stays open to typing, empty; an editor disabled for any other reason
//   says why too, or is listed below with the client's own reason;
// - no number from a refused read is shown: no value label or read-only
//   field shows a number or a state word unless listed below as the
//   client's own or the controller's status; an unread or disabled switch
//   shows neither of its state texts;
// - the form's Apply, Save or OK and every switch that writes send nothing
//   the controller did not give: a form sends only the field the tour typed
//   into, and its calls carry no other text or number; a switch whose state
//   is unknown is disabled.
// Calls other than reads reach the controller only from what the tour
// pressed; any other is a failure.
//
// The second pass (AwkwardReads) visits the control window, its panels and
// views and the settings pages under a controller whose reads answer
// numbers that the editors would clamp or round (out of range, more
// decimals than shown), presses every switch and every Apply, Save and OK,
// and checks that no call carries a number the controller did not give.
//
// Left out on purpose: controls that move the pedestal or change the
// machine's modes (axis modes, Standby, jog, Stow and auto-stow, Go, Move,
// Move to Sun), the controller's restart, shutdown and firmware update,
// deletions (users, receivers, sources, bands, designates, snapshots, log
// files, NTP servers), logging's start and downloads: they send no value
// that was read, and would change the machine under the tour. The forms
// whose fields hold only what the operator types (a new record, a password,
// the log-in) read nothing and are left as they are.
#include "modalscript.h"
#include "uitest.h"
#include "windowtour.h"

#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "ui/axismodepanel.h"
#include "ui/controlwindow.h"
#include "ui/designatespanel.h"
#include "ui/discreteview.h"
#include "ui/mainwindow.h"
#include "ui/rssipanel.h"
#include "ui/searchpanel.h"
#include "ui/slavepanel.h"
#include "ui/statusdialog.h"
#include "ui/trackchannelpanel.h"
#include "widgets/agcmeterbutton.h"
#include "widgets/dialreadout.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/gainwidget.h"
#include "widgets/switchbutton.h"

#include "common.pb.h"
#include "nv-motion.pb.h"
#include "nv-slave.pb.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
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

namespace pb = google::protobuf;

// One text or number a message carries (a field set to other than its
// default), with its field's name.
struct Carried
{
    std::string field;
    bool isNumber = false; // a double or float; else a text
    double number = 0;
    std::string text;
};

void collectCarried(const pb::Message &message, const std::string &prefix, std::vector<Carried> *out)
{
    std::vector<const pb::FieldDescriptor *> fields;
    message.GetReflection()->ListFields(message, &fields);
    const pb::Reflection *reflection = message.GetReflection();
    for (const pb::FieldDescriptor *field : fields) {
        const std::string name = prefix + field->name();
        const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
        for (int n = 0; n < count; ++n) {
            const bool repeated = field->is_repeated();
            switch (field->cpp_type()) {
            case pb::FieldDescriptor::CPPTYPE_DOUBLE:
                out->push_back({name, true,
                                repeated ? reflection->GetRepeatedDouble(message, field, n)
                                         : reflection->GetDouble(message, field), {}});
                break;
            case pb::FieldDescriptor::CPPTYPE_FLOAT:
                out->push_back({name, true,
                                repeated ? reflection->GetRepeatedFloat(message, field, n)
                                         : reflection->GetFloat(message, field), {}});
                break;
            case pb::FieldDescriptor::CPPTYPE_STRING:
                out->push_back({name, false, 0,
                                repeated ? reflection->GetRepeatedString(message, field, n)
                                         : reflection->GetString(message, field)});
                break;
            case pb::FieldDescriptor::CPPTYPE_MESSAGE:
                collectCarried(repeated ? reflection->GetRepeatedMessage(message, field, n)
                                        : reflection->GetMessage(message, field),
                               name + ".", out);
                break;
            default:
                break;
            }
        }
    }
}

// The texts and numbers of each message of call: its requests, or its
// replies (the answers of its script).
std::vector<Carried> carried(const RecordedCall &call, bool replies)
{
    std::vector<Carried> out;
    const size_t slash = call.method.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return out;
    const pb::MethodDescriptor *method = pb::DescriptorPool::generated_pool()->FindMethodByName(
        call.method.substr(1, slash - 1) + "." + call.method.substr(slash + 1));
    if (!method)
        return out;
    const pb::Message *prototype =
        pb::MessageFactory::generated_factory()->GetPrototype(replies ? method->output_type() : method->input_type());
    if (!prototype)
        return out;
    for (const std::string &bytes : replies ? call.replies : call.requests) {
        std::unique_ptr<pb::Message> message(prototype->New());
        if (message->ParseFromString(bytes))
            collectCarried(*message, std::string(), &out);
    }
    return out;
}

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
    {"refused-settings-hardware-stow", "QDoubleSpinBox (display|encoder)(Azimuth|Elevation)",
     "the pedestal's positions, from its status"},
    // Choosing a gain commands both of its outputs; the lit one comes from
    // the reads and events, none while unknown.
    {".*", "SwitchButton \\[(Hi|Md|Lo)\\]", "a gain names both of its outputs"},
    {"refused-true-north-.*", "QDoubleSpinBox (target(El|Az)|boresight(El|Az)|landmarkAz)",
     "the operator's positions to move to and the reference's known azimuth"},
    {"(refused|awkward)-scope-view", "QComboBox \"Time Range\"|Q(CheckBox|DoubleSpinBox) in \"(Strobe 1|Strobe 2|AM|AGC|DQM)\"",
     "the operator's time range, trace enables, scales and offsets, kept by the client for every scope view"},
};

// An input test takes both axes from their input devices while it is open
// and gives them back when it goes (the scope recorder is visited next):
// each change of input mode stops its axis, a MoveVelocity of 0 that
// carries nothing read.
const char *const StopsWhileVisiting = "(refused|awkward)-tools-(handwheel-test|joystick-test|scope-recorder)";

bool isStop(const RecordedCall &call)
{
    return methodOf(call.method) == "MoveVelocity"
        && call.request<Norvastile::Proto::Motion::MoveVelocityRequest>().velocity() == 0.0;
}

// Controls the tour presses whose calls are the operator's command and carry
// no value that was read.
const Allowed Commands[] = {
    {".*", "SwitchButton \\[(Hi|Md|Lo)\\]", "a gain names both of its outputs"},
    {"(refused|awkward)-settings-hardware-stow", "QPushButton \\[Set as Stow Position\\]",
     "the pedestal's present position, from its status"},
    // The wizard's own step: the clean-up undoes it with LoadConfiguration,
    // the controller reloading its stored range, which needs nothing read.
    {"(refused|awkward)-true-north-06-find-sun", "QPushButton \\[Next\\]",
     "narrows the dynamic bandwidth range to the wizard's fixed 0.5 to 0.75 for sun tracking"},
    {"(refused|awkward)-true-north-.*", "QPushButton \\[Cancel\\]",
     "the clean-up has the controller reload its stored bandwidth range"},
};

// Windows whose presses (the command hook) send only what Commands lets
// them: what they would send is computed from reads.
const char *const CheckedCommandWindows = "(refused|awkward)-true-north-.*";

// Windows whose form holds only what the operator types: nothing in them was
// read, and their Save, Create or Apply would make a record or a password of
// the tour's.
const char *const OwnEntryWindows[] = {
    "(refused|awkward)-tools-change-password",
    "(refused|awkward)-tools-manage-users-add",
    "(refused|awkward)-settings-.*-add",
    "(refused|awkward)-log-start",
    "(refused|awkward)-help-firmware-update",
};

bool isOwnEntry(const QString &name)
{
    for (const char *pattern : OwnEntryWindows) {
        if (matches(pattern, name))
            return true;
    }
    return false;
}

// Editors disabled for a reason of the client's own that they do not show
// as a tool tip.
const Allowed DisabledForOwnReasons[] = {
    {"refused-settings-client-preferences-.*", ".*", "the client's own preferences"},
    {"refused-standard-view-designates", "QDoubleSpinBox (azimuth|elevation)",
     "the targets of Go, open only while their axis is in Manual mode (from the status)"},
};

// Value labels and read-only fields that show numbers or state words that are
// not read: the client's own, or the controller's status and events.
const Allowed ShownTexts[] = {
    {".*", "QLabel clockLabel", "the controller's time, from its status"},
    {"refused-(main-window|control-window|standard-view-.*|true-north-03-receiver)", "QLabel \"[0-9.]+\"",
     "a channel's signal strength under its meter, from the status"},
    {"refused-(main-window|control-window|standard-view-.*|true-north-03-receiver)", "QLineEdit in \"RSSI\"",
     "the active channel's frequency, from the status"},
    {"refused-status", "QLabel \"(Temperature|Tank Pressure|Outlet Pressure|Humidity|Flow Rate)\"",
     "the dehydrator's values, from its status stream"},
    {"refused-help-version", "QLabel clientVersion", "the client's own version"},
    {"refused-log-download-failed", "QLabel labelDownload", "the client's own report of a download, naming its file"},
};

// A failure of the checks, naming the window and the field.
void report(const QString &where, const QString &what)
{
    ADD_FAILURE() << where.toStdString() << ": " << what.toStdString();
}

// A number or a state word.
bool showsValue(const QString &text)
{
    static const QRegularExpression stateWord(
        QStringLiteral("\\b(On|Off|Enabled|Disabled|Active|Inactive|ON|OFF)\\b"));
    return hasDigit(text) || stateWord.match(text).hasMatch();
}

// A tool tip on widget or a window's widget it sits in.
bool givesReason(const QWidget *widget)
{
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        if (!up->toolTip().isEmpty())
            return true;
        if (up->isWindow())
            break;
    }
    return false;
}

QString plainText(const QLabel *label)
{
    const QString text = label->text();
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What both passes share: the calls since the last look, and pressing a
// window's switches and a settings page's own buttons.
class ReadsTour : public WindowTour
{
protected:
    using WindowTour::WindowTour;

    // The calls since the last look that change something.
    std::vector<RecordedCall> newWrites();
    // The calls since the last look are as the pass wants them.
    virtual void checkSince(const QString &where) = 0;
    // The calls pressing field (a switch, on and back) made.
    virtual void judgeSwitch(const QString &name, const QString &field, const std::vector<RecordedCall> &writes) = 0;
    // Presses button (Apply, Save, OK) of the form in root.
    virtual void pressApply(QWidget *root, QAbstractButton *button, const QString &where) = 0;

    // The settings dialog, every page and the dialogs it opens, once logged in.
    void settingsPass()
    {
        MainWindow *window = loggedIn();
        ASSERT_TRUE(window);
        const QPointer<SettingsDialog> dialog = visitSettingsAndDialogs(window);
        ASSERT_TRUE(dialog);
        dialog->close();
    }

    // Presses each enabled switch of window, and back.
    void pressSwitches(QWidget *window, const QString &name);
    // A settings page's own buttons: its Apply and the like.
    void pressPageButtons(QWidget *window, const QString &name);
    // Presses the own (default) button of a window the steps leave, then
    // leaves it.
    void pressOwnAndLeave(QWidget *window, const QString &shortName, const QString &name);

    size_t m_seen = 0;
    // The window visited last.
    QString m_visited;
};

std::vector<RecordedCall> ReadsTour::newWrites()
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

void ReadsTour::pressSwitches(QWidget *window, const QString &name)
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
    const ErrorAnswerer answerer(true);
    for (const QPointer<SwitchButton> &button : switches) {
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        const QString field = fieldName(button);
        checkSince(QStringLiteral("before ") + field);
        click(button);
        if (button && button->isCheckable() && !button->autoExclusive())
            click(button); // and back
        WindowTour::settleLayouts();
        const std::vector<RecordedCall> writes = newWrites();
        if (writes.empty() || findAllowed(Commands, name, field))
            continue;
        judgeSwitch(name, field, writes);
    }
}

void ReadsTour::pressPageButtons(QWidget *window, const QString &name)
{
    auto *settings = qobject_cast<SettingsDialog *>(window);
    if (!settings)
        return;
    // Each press runs an event loop: the page and its buttons are held as
    // guarded pointers across them.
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

void ReadsTour::pressOwnAndLeave(QWidget *window, const QString &shortName, const QString &name)
{
    QPushButton *own = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->window() == window && button->isDefault() && button->isVisible() && button->isEnabled())
            own = button;
    }
    const QPointer<QWidget> guard(window);
    if (own && !isOwnEntry(name))
        pressApply(window, own, name + QLatin1String(" [") + own->text() + QLatin1Char(']'));
    if (guard && guard->isVisible())
        WindowTour::leave(guard, shortName);
}

class RefusingTour : public ReadsTour
{
protected:
    RefusingTour()
        : ReadsTour(Auth::USER_ROLE_FACTORY, "factory", ControllerSimOptions::Refusal{ErrorNotAllowed, RefusalText})
    {
    }

    void TearDown() override { checkSince(QStringLiteral("the end of the tour")); }

    void afterVisit(QWidget *window, const QString &name) override;
    void leave(QWidget *window, const QString &name) override
    {
        pressOwnAndLeave(window, name, QStringLiteral("refused-") + name);
    }
    void command(const QString &what, const std::function<void()> &press) override;

    // Every call since the last look changes nothing on the controller.
    void checkSince(const QString &where) override;
    void judgeSwitch(const QString &name, const QString &field, const std::vector<RecordedCall> &writes) override;
    // After typing into a text field that could not be read when there is
    // one, the calls it makes must carry that text and nothing else read;
    // without, it must make none.
    void pressApply(QWidget *root, QAbstractButton *button, const QString &where) override;

    void checkEditors(QWidget *window, const QString &name);
    void checkTexts(QWidget *window, const QString &name);
    void checkLists(QWidget *window, const QString &name);
};

void RefusingTour::checkSince(const QString &where)
{
    for (const RecordedCall &call : newWrites())
        if (!(isStop(call) && matches(StopsWhileVisiting, where)))
            ADD_FAILURE() << where.toStdString() << ": " << methodOf(call.method) << " reached the controller";
}

void RefusingTour::judgeSwitch(const QString &name, const QString &field, const std::vector<RecordedCall> &writes)
{
    for (const RecordedCall &call : writes)
        ADD_FAILURE() << name.toStdString() << ": " << field.toStdString() << " is enabled, and pressing it sent "
                      << methodOf(call.method);
}

void RefusingTour::command(const QString &what, const std::function<void()> &press)
{
    checkSince(QStringLiteral("before ") + what);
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
    checkSince(name);
    if (!isOwnEntry(name))
        checkEditors(window, name);
    checkTexts(window, name);
    checkLists(window, name);
    pressSwitches(window, name);
    if (window)
        pressPageButtons(window, name);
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
        // A switch whose state is not known shows neither state.
        if (const auto *button = qobject_cast<const SwitchButton *>(widget);
            button && button->onText() != button->offText() && (unread || !widget->isEnabled())
            && (button->text() == button->onText() || button->text() == button->offText())
            && !findAllowed(DisabledForOwnReasons, name, field)) {
            report(name, field + QStringLiteral(" shows \"") + button->text()
                             + QStringLiteral("\" though its state is ")
                             + (unread ? QStringLiteral("unread") : QStringLiteral("disabled")));
        }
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
        if (!widget->isEnabled()) {
            if (!givesReason(widget) && !findAllowed(DisabledForOwnReasons, name, field))
                report(name, field + QStringLiteral(" is disabled, showing \"") + shown
                                 + QStringLiteral("\", and does not say why"));
            continue;
        }
        if (findAllowed(OwnValues, name, field))
            continue;
        report(name, field + QStringLiteral(" is enabled, showing \"") + shown
                         + QStringLiteral("\", and does not say it could not be read"));
    }
}

void RefusingTour::checkTexts(QWidget *window, const QString &name)
{
    // Value labels (named, or in a row under a label) and read-only fields.
    QList<QPair<QWidget *, QString>> texts;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        const bool named = !label->objectName().isEmpty() && !label->objectName().startsWith(QLatin1String("qt_"));
        if (label->window() == window && label->isVisible() && (named || !rowLabel(label).isEmpty()))
            texts << qMakePair(static_cast<QWidget *>(label), plainText(label));
    }
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        const QWidget *parent = edit->parentWidget();
        if (edit->window() == window && edit->isVisible() && edit->isReadOnly()
            && !qobject_cast<const QAbstractSpinBox *>(parent) && !qobject_cast<const QComboBox *>(parent))
            texts << qMakePair(static_cast<QWidget *>(edit), edit->text());
    }
    for (const auto &[widget, text] : texts) {
        if (!showsValue(text))
            continue;
        const QString field = fieldName(widget);
        if (!isUnreadToolTip(widget->toolTip()) && findAllowed(ShownTexts, name, field))
            continue;
        report(name, field + QStringLiteral(" shows \"") + text.simplified() + QStringLiteral("\""));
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

void RefusingTour::pressApply(QWidget *root, QAbstractButton *button, const QString &where)
{
    checkSince(QStringLiteral("before ") + where);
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
        if (!typed || !carriesTyped) {
            ADD_FAILURE() << where.toStdString() << " sent " << method
                          << (typed ? ", which is not the field typed into" : ", with no field typed into");
            continue;
        }
        // Beside the typed text, nothing: no other text, no number.
        for (const Carried &value : carried(call, false)) {
            if (!value.isNumber && value.text == Typed)
                continue;
            report(where, QStringLiteral("%1 carries %2 = %3, which was not read")
                              .arg(QString::fromStdString(method), QString::fromStdString(value.field),
                                   value.isNumber ? QString::number(value.number, 'g', 17)
                                                  : QString::fromStdString(value.text)));
        }
    }
}

// The second pass: reads answer numbers the editors would clamp or round.
class AwkwardReads : public ReadsTour
{
protected:
    AwkwardReads()
        : ReadsTour(Auth::USER_ROLE_FACTORY, "factory", std::nullopt,
                    [](ControllerSimOptions &options) { options.awkwardReads = true; })
    {
    }

    void TearDown() override { checkSince(QStringLiteral("the end of the tour")); }

    void afterVisit(QWidget *visited, const QString &name) override
    {
        const QPointer<QWidget> window = visited;
        m_visited = name;
        checkSince(name);
        pressSwitches(window, name);
        if (window)
            pressPageButtons(window, name);
    }
    void leave(QWidget *window, const QString &name) override
    {
        pressOwnAndLeave(window, name, QStringLiteral("awkward-") + name);
    }
    void command(const QString &what, const std::function<void()> &press) override
    {
        checkSince(QStringLiteral("before ") + what);
        {
            const ErrorAnswerer answerer;
            press();
            WindowTour::settleLayouts();
        }
        const std::vector<RecordedCall> writes = newWrites();
        if (!findAllowed(Commands, m_visited, QStringLiteral("QPushButton [") + what + QLatin1Char(']')))
            checkGiven(m_visited + QStringLiteral(": [") + what + QLatin1Char(']'), writes);
    }

    void checkSince(const QString &where) override { checkGiven(where, newWrites()); }
    void judgeSwitch(const QString &name, const QString &field, const std::vector<RecordedCall> &writes) override
    {
        checkGiven(name + QStringLiteral(": ") + field, writes);
    }
    void pressApply(QWidget *root, QAbstractButton *button, const QString &where) override
    {
        (void)root;
        checkSince(QStringLiteral("before ") + where);
        const QPointer<QAbstractButton> guard(button);
        {
            const ErrorAnswerer answerer(true);
            if (guard)
                click(guard);
            WindowTour::settleLayouts();
        }
        checkGiven(where, newWrites());
    }

    // Every number the writes carry is one the controller gave (the tour
    // types none in this pass).
    void checkGiven(const QString &where, const std::vector<RecordedCall> &writes);
    bool given(double number);

    // The numbers the controller's answers carried, as doubles and as
    // floats; refreshed when a number is not among them.
    std::vector<double> m_given;
};

bool AwkwardReads::given(double number)
{
    const auto among = [this, number] {
        for (const double value : m_given) {
            if (std::abs(number - value) <= 1e-9 * std::max(1.0, std::abs(value)))
                return true;
        }
        return false;
    };
    if (among())
        return true;
    std::set<double> numbers;
    for (const RecordedCall &call : sim->fake().calls()) {
        for (const Carried &value : carried(call, true)) {
            if (value.isNumber) {
                numbers.insert(value.number);
                numbers.insert(double(float(value.number)));
            }
        }
    }
    m_given.assign(numbers.begin(), numbers.end());
    return among();
}

void AwkwardReads::checkGiven(const QString &where, const std::vector<RecordedCall> &writes)
{
    for (const RecordedCall &call : writes) {
        if (isStop(call))
            continue;
        for (const Carried &value : carried(call, false)) {
            if (value.isNumber && !given(value.number))
                report(where, QStringLiteral("%1 carries %2 = %3, which the controller did not give")
                                  .arg(QString::fromStdString(methodOf(call.method)),
                                       QString::fromStdString(value.field),
                                       QString::number(value.number, 'g', 17)));
        }
    }
}

// Logged in to a controller that has sent no status yet (and refuses every
// read): the instruments that the status fills show no value.
class BeforeTheFirstStatus : public WindowTour
{
protected:
    BeforeTheFirstStatus()
        : WindowTour(Auth::USER_ROLE_FACTORY, "factory", ControllerSimOptions::Refusal{ErrorNotAllowed, RefusalText},
                     [](ControllerSimOptions &options) { options.rateHz = 0; })
    {
    }

    // What window shows as a value that only a status can give: the dials'
    // and the track-error meter's readouts, the meters' labels and a lit
    // gain.
    static QStringList statusValues(const QWidget *window)
    {
        QStringList values;
        for (const DialReadout *readout : window->findChildren<DialReadout *>()) {
            if (readout->isVisible() && hasDigit(readout->value()))
                values << readout->label() + QStringLiteral(" readout \"") + readout->value() + QLatin1Char('"');
        }
        for (const RssiPanel *panel : window->findChildren<RssiPanel *>()) {
            for (const QLabel *label : panel->findChildren<QLabel *>()) {
                if (hasDigit(label->text()))
                    values << QStringLiteral("RSSI label \"") + label->text() + QLatin1Char('"');
            }
        }
        // Nothing to go to: no position, and Go disabled.
        for (const DesignatesPanel *panel : window->findChildren<DesignatesPanel *>()) {
            for (const QDoubleSpinBox *box : panel->findChildren<QDoubleSpinBox *>()) {
                if (box->isVisible() && hasDigit(box->text()))
                    values << QStringLiteral("designates field \"") + box->text() + QLatin1Char('"');
            }
            for (const QPushButton *button : panel->findChildren<QPushButton *>()) {
                if (button->isVisible() && button->text() == QStringLiteral("Go") && button->isEnabled())
                    values << QStringLiteral("designates Go enabled");
            }
        }
        for (const GainWidget *gain : window->findChildren<GainWidget *>()) {
            for (const SwitchButton *button : gain->findChildren<SwitchButton *>()) {
                if (button->isChecked())
                    values << QStringLiteral("gain %1 lit").arg(button->text());
            }
        }
        return values;
    }
};

// A controller that gives everything but the slave's active source.
class ActiveSourceRefused : public WindowTour
{
protected:
    ActiveSourceRefused() : WindowTour(Auth::USER_ROLE_FACTORY, "factory")
    {
        Norvastile::Proto::Slave::GetActiveSourceReply refused;
        refused.mutable_status()->set_code(ErrorNotAllowed);
        refused.mutable_status()->set_description(RefusalText);
        sim->fake().reply("/Veltrane.Norvastile.Proto.Slave.GrpcService/GetActiveSource", refused);
    }
};


// A controller that refuses every command (reads, log-in and the streams
// work): each commanding control of the control window is pressed in turn.
class RefusedCommands : public WindowTour
{
protected:
    RefusedCommands()
        : WindowTour(Auth::USER_ROLE_FACTORY, "factory", std::nullopt, [](ControllerSimOptions &options) {
              options.refuseCommands = ControllerSimOptions::Refusal{ErrorNotAllowed, RefusalText};
          })
    {
    }

    // What the controls and lamps under the roots show: every checkable
    // button and lamp checked or not, every selector's pick. The buttons
    // that only choose what the window shows are left out.
    static QStringList shown(const QList<QPointer<QWidget>> &roots)
    {
        QStringList lines;
        for (const QPointer<QWidget> &root : roots) {
            if (!root)
                continue;
            for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
                const QString control = button->property("control").toString();
                if (!button->isCheckable() || control == QLatin1String("modesetting")
                    || button->property("bank").isValid())
                    continue;
                lines << fieldName(button) + QStringLiteral(" #%1 ").arg(lines.size())
                             + (button->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            }
            for (QComboBox *box : root->findChildren<QComboBox *>()) {
                if (box->objectName() != QLatin1String("viewComboBox"))
                    lines << fieldName(box) + QStringLiteral(" = ") + box->currentText();
            }
        }
        return lines;
    }

    // Presses what, with press; the controller refuses what it sends: one
    // report "Failed to ..." naming the refusal, and nothing under roots
    // changed.
    // With mustSend false a press may send nothing; then it reports nothing.
    void pressRefused(const QString &what, const QList<QPointer<QWidget>> &roots, const std::function<void()> &press,
                      bool mustSend = true)
    {
        SCOPED_TRACE(what.toStdString());
        WindowTour::settleLayouts();
        const QStringList before = shown(roots);
        const size_t calls = sim->fake().calls().size();
        const std::vector<ErrorReport> reports = closingErrorDialogs([&] {
            press();
            WindowTour::settleLayouts();
        });
        const std::vector<RecordedCall> all = sim->fake().calls();
        QStringList sent;
        for (size_t i = calls; i < all.size(); ++i) {
            if (!changesNothing(methodOf(all[i].method)))
                sent << QString::fromStdString(methodOf(all[i].method));
        }
        ++m_pressed;
        if (mustSend || !sent.isEmpty()) {
            EXPECT_FALSE(sent.isEmpty()) << "sent nothing";
            ASSERT_EQ(reports.size(), 1u) << "reports for " << sent.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(reports[0].header.startsWith(QStringLiteral("Failed to "))) << reports[0].header.toStdString();
            EXPECT_FALSE(reports[0].lines.isEmpty());
        } else {
            EXPECT_TRUE(reports.empty());
        }
        WindowTour::settleLayouts();
        const QStringList after = shown(roots);
        for (int i = 0; i < std::max(before.size(), after.size()); ++i) {
            if (before.value(i) != after.value(i))
                ADD_FAILURE() << "shows " << after.value(i).toStdString() << ", was "
                              << before.value(i).toStdString();
        }
    }

    // A control that commands the controller: disabled, saying why, or
    // pressed, refused and reported once.
    void pressOrSeeWhy(const QString &what, const QList<QPointer<QWidget>> &roots, QAbstractButton *button,
                       const std::function<void(QAbstractButton *)> &press = click)
    {
        ASSERT_TRUE(button && button->isVisible()) << what.toStdString() << " is not there";
        if (!button->isEnabled()) {
            EXPECT_FALSE(button->toolTip().isEmpty()) << what.toStdString() << " is disabled and does not say why";
            return;
        }
        const QPointer<QAbstractButton> guard(button);
        pressRefused(what, roots, [&] {
            if (guard)
                press(guard);
        });
    }

    int m_pressed = 0;
};

// The visible button under root showing text, enabled or not; null when none.
QAbstractButton *visibleButton(const QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// The one visible spin box under root, or null.
QDoubleSpinBox *visibleSpinBox(const QWidget *root)
{
    QDoubleSpinBox *found = nullptr;
    for (QDoubleSpinBox *box : root ? root->findChildren<QDoubleSpinBox *>() : QList<QDoubleSpinBox *>()) {
        if (box->isVisible()) {
            EXPECT_FALSE(found) << "two spin boxes";
            found = box;
        }
    }
    return found;
}

// Counts the windows of type T shown while it lives.
template <class T>
class ShowCounter : public QObject
{
public:
    ShowCounter() { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<T *>(watched))
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};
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
    settingsPass();
}

TEST_F(AwkwardReads, ControlWindowPanelsAndViews)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitStandardView(window);
    visitChannelSettings(window);
    visitOperatorViews(window);
    visitStatusWindow(window);
}

TEST_F(AwkwardReads, Settings)
{
    settingsPass();
}

TEST_F(BeforeTheFirstStatus, InstrumentsShowNoValue)
{
    const QPointer<MainWindow> window = startAndLogIn();
    ASSERT_TRUE(window);
    // The streams started: the panels loaded what they could.
    const std::string statusPath = "/Veltrane.Norvastile.Proto.Status.GrpcService/GetStatus";
    EXPECT_TRUE(waitUntil([this, &statusPath] { return sim->fake().openStreams(statusPath) > 0; }));
    WindowTour::settleLayouts();
    ASSERT_TRUE(window);
    // The Manual mode's page: the designates.
    QPushButton *designates = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->property("control") == QStringLiteral("modesetting") &&
            button->property("sid").toInt() == AxisModePanel::SI_Designates && button->isVisible())
            designates = button;
    }
    ASSERT_TRUE(designates);
    QTest::mouseClick(designates, Qt::LeftButton);
    WindowTour::settleLayouts();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->findChild<DesignatesPanel *>()->isVisible());
    for (const QString &value : statusValues(window))
        report(QStringLiteral("before-the-first-status"), value);
    // The first status fills them.
    ASSERT_GT(sim->publish(), 0);
    EXPECT_TRUE(waitUntil([&window] { return !window || !statusValues(window).isEmpty(); }));
}

TEST_F(ActiveSourceRefused, SlavePanelNamesNoSourceAndSendsNone)
{
    const QPointer<MainWindow> window = loggedIn();
    ASSERT_TRUE(window);
    WindowTour::settleLayouts();
    auto *panel = window ? window->findChild<SlavePanel *>() : nullptr;
    auto *sources = panel ? panel->findChild<QComboBox *>() : nullptr;
    ASSERT_TRUE(sources);
    const QString where = QStringLiteral("active-source-refused");
    if (sources->currentIndex() != -1)
        report(where, QStringLiteral("the slave source selector names \"%1\"").arg(sources->currentText()));
    if (sim->fake().callCount("/Veltrane.Norvastile.Proto.Slave.GrpcService/SetActiveSource") > 0)
        report(where, QStringLiteral("SetActiveSource reached the controller"));
}

TEST_F(RefusedCommands, EveryControlOfTheControlWindowIsPutBackAndReportedOnce)
{
    const QPointer<MainWindow> window = loggedIn();
    ASSERT_TRUE(window);
    // The lamps of the status window, open beside.
    window->showStatusDialog();
    QPointer<StatusDialog> lamps = waitForWindow<StatusDialog>();
    ASSERT_TRUE(lamps);
    settleLayouts();
    ASSERT_FALSE(lamps->findChildren<QCheckBox *>().isEmpty());
    const QList<QPointer<QWidget>> roots{window.data(), lamps.data()};
    const auto buttons = [&](const char *control) {
        QList<QPointer<QPushButton>> found;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->property("control").toString() == QLatin1String(control) && button->isVisible()
                && button->isEnabled())
                found << button;
        }
        return found;
    };
    const auto page = [&](int sid) {
        for (const QPointer<QPushButton> &button : buttons("modesetting")) {
            if (button->property("sid").toInt() == sid)
                click(button);
        }
        settleLayouts();
    };

    // The mode panel: servo power, every mode offered, auto-acquire.
    for (const char *control : {"servo", "standby", "mode", "acquire"}) {
        for (const QPointer<QPushButton> &button : buttons(control)) {
            pressRefused(QStringLiteral("%1 %2 axis %3")
                             .arg(QLatin1String(control), button->text(), button->property("axis").toString()),
                         roots, [&] { click(button); });
        }
    }
    // The meters: a channel not active now.
    QPointer<AgcMeterButton> meter;
    for (AgcMeterButton *each : window->findChildren<AgcMeterButton *>()) {
        if (each->isVisible() && each->isEnabled() && !each->isChecked())
            meter = each;
    }
    if (meter)
        pressRefused(QStringLiteral("meter"), roots, [&] { click(meter); });
    else
        ADD_FAILURE() << "no meter to pick";
    // The switches of the panels shown (auto Rx, gains, MPC, camera power).
    const auto pressSwitches = [&](const QString &where) {
        QList<QPointer<SwitchButton>> switches;
        for (SwitchButton *each : window->findChildren<SwitchButton *>()) {
            if (each->isVisible() && each->isEnabled() && !(each->autoExclusive() && each->isChecked()))
                switches << each;
        }
        for (const QPointer<SwitchButton> &each : switches) {
            if (each)
                pressRefused(where + QStringLiteral(" switch ") + fieldName(each), roots, [&] { click(each); });
        }
    };
    pressSwitches(QStringLiteral("track channel"));
    // The threshold and MPC edits: a step and Enter; refused, the field shows
    // the controller's value again.
    const auto edit = [&](const QString &what, QDoubleSpinBox *box) {
        ASSERT_TRUE(box && box->isEnabled()) << what.toStdString();
        const QPointer<QDoubleSpinBox> guard(box);
        const double before = box->value();
        pressRefused(what, roots, [&] {
            ASSERT_TRUE(guard);
            guard->setFocus();
            QTest::keyClick(guard, Qt::Key_Up);
            QTest::keyClick(guard, Qt::Key_Return);
        });
        ASSERT_TRUE(guard);
        EXPECT_EQ(guard->value(), before) << what.toStdString();
    };
    edit(QStringLiteral("Auto Rx threshold"), visibleSpinBox(window->findChild<RssiPanel *>()));
    page(AxisModePanel::SI_TrackChannel);
    edit(QStringLiteral("MPC angle"), visibleSpinBox(window->findChild<TrackChannelPanel *>()));
    // Auto-stow: refused as its run's only reply, reported as it ends.
    QAbstractButton *autoStow = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->property("control").toString() == QLatin1String("autostow") && button->isVisible())
            autoStow = button;
    }
    pressOrSeeWhy(QStringLiteral("auto-stow"), roots, autoStow, [](QAbstractButton *button) {
        const ShowCounter<ErrorDialog> reports;
        click(button);
        EXPECT_TRUE(waitUntil([&] { return reports.count() > 0 && !visibleWindow<ErrorDialog>(); }));
    });
    page(AxisModePanel::SI_Camera);
    pressSwitches(QStringLiteral("camera"));

    // The selectors: another source, another search.
    const auto pick = [&](const QString &what, QComboBox *box) {
        ASSERT_TRUE(box && box->isEnabled() && box->count() > 1) << what.toStdString();
        pressRefused(what, roots, [&] { EXPECT_TRUE(pickInList(box, box->currentIndex() > 0 ? 0 : 1)); });
    };
    page(AxisModePanel::SI_Slave);
    const QPointer<SlavePanel> slavePanel = window->findChild<SlavePanel *>();
    ASSERT_TRUE(slavePanel);
    pick(QStringLiteral("slave source"), slavePanel->findChild<QComboBox *>());
    page(AxisModePanel::SI_Search);
    const QPointer<SearchPanel> searchPanel = window->findChild<SearchPanel *>();
    ASSERT_TRUE(searchPanel);
    // Picking a search only shows it; Apply makes it the controller's.
    // The search's Apply, with a field changed.
    for (QAbstractSpinBox *field : searchPanel->findChildren<QAbstractSpinBox *>()) {
        if (field->isVisible() && field->isEnabled()) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Up);
            break;
        }
    }
    pressRefused(QStringLiteral("search Apply"), roots,
                 [&] { click(findButton(searchPanel, QStringLiteral("Apply"))); });
    // Designate Go, with the axes in Track (their mode presses were refused).
    page(AxisModePanel::SI_Designates);
    for (int axis : {0, 1})
        EXPECT_EQ(sim->status().axis(axis).modeactive(), AOM_Track) << axis;
    pressOrSeeWhy(QStringLiteral("designate Go"), roots, visibleButton(window, QStringLiteral("Go")));

    // The views' commands: Clear Faults of the Status view, the motion test.
    pressRefused(QStringLiteral("status Clear Faults"), roots,
                 [&] { click(findButton(lamps, QStringLiteral("Clear Faults"))); });
    QPointer<ControlWindow> views;
    openAndVisit<ControlWindow>([&] { click(named(window, "newWindowButton")); }, QString(),
                                [&](ControlWindow *opened) { views = opened; });
    ASSERT_TRUE(views);
    auto *motionList = named<QComboBox>(views, "viewComboBox");
    motionList->setCurrentIndex(motionList->findText(QStringLiteral("Motion Test")));
    settleLayouts();
    QList<QPointer<QPushButton>> motion;
    for (QPushButton *button : views->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->isEnabled() && button->property("style") == QLatin1String("primary"))
            motion << button;
    }
    EXPECT_EQ(motion.size(), 5);
    for (const QPointer<QPushButton> &button : motion)
        pressRefused(QStringLiteral("motion test ") + button->text(), roots, [&] { click(button); });
    const QList<QPointer<QWidget>> withViews{window.data(), lamps.data(), views.data()};
    // The scope's Start and Stop.
    motionList->setCurrentIndex(motionList->findText(QStringLiteral("Scope")));
    settleLayouts();
    for (const QString &text : {QStringLiteral("Start"), QStringLiteral("Stop")})
        pressOrSeeWhy(QStringLiteral("scope ") + text, withViews, visibleButton(views, text));
    // The discrete outputs, each on its indicator (no window offers the
    // view: it shows in a bare host).
    QWidget discrete;
    auto *host = new QVBoxLayout(&discrete);
    host->addWidget(new DiscreteView(window->appData(), nullptr));
    discrete.show();
    settleLayouts();
    QGroupBox *outputs = nullptr;
    for (QGroupBox *box : discrete.findChildren<QGroupBox *>()) {
        if (box->title() == QLatin1String("Discrete Outputs"))
            outputs = box;
    }
    ASSERT_TRUE(outputs);
    QList<QPointer<QCheckBox>> outputLamps;
    for (QCheckBox *lamp : outputs->findChildren<QCheckBox *>())
        outputLamps << lamp;
    EXPECT_FALSE(outputLamps.isEmpty());
    for (const QPointer<QCheckBox> &lamp : outputLamps) {
        ASSERT_TRUE(lamp);
        pressOrSeeWhy(QStringLiteral("discrete output ") + lamp->text(), {window.data(), &discrete}, lamp,
                      [](QAbstractButton *button) {
                          QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
                      });
    }
    // The scope's channel.
    motionList->setCurrentIndex(motionList->findText(QStringLiteral("Scope")));
    settleLayouts();
    QComboBox *scopeChannel = nullptr;
    for (QComboBox *box : views->findChildren<QComboBox *>()) {
        if (box->isVisible() && box->isEnabled() && fieldName(box).contains(QLatin1String("Channel")))
            scopeChannel = box;
    }
    if (scopeChannel) {
        pressRefused(QStringLiteral("scope channel"), {window.data(), lamps.data(), views.data()}, [&] {
            EXPECT_TRUE(pickInList(scopeChannel, scopeChannel->currentIndex() > 0 ? 0 : 1));
        });
    } else {
        ADD_FAILURE() << "no scope channel selector";
    }
    EXPECT_GT(m_pressed, 20);
    views->close();
    lamps->close();
}
