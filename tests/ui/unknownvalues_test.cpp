// The unknown-values tour: every form that loads a number from the
// controller (settings pages, dialogs, control panels) against the simulated
// controller, each number it reads given in turn as unknown (NaN, infinite,
// beyond any instrument), the form then changed in one other field as the
// operator would and saved or applied (its own Apply, Save or OK; a panel's
// edit and switches command at once). The controller refuses every command,
// so that nothing it holds changes under the tour.
//
// What the controller received is checked against what it gave and what was
// typed: every number of every request (each double of the messages it
// holds, set or left at 0) must be one the controller answered in that
// visit, one the tour typed, or the value listed below for a field the form
// does not show and the controller gave none for. The controller answers no
// 0 (a zero read goes out as GivenZero), so that a box's minimum, a default
// or a number made up is caught; no visit may show "nan" or "inf"; a Save or
// Apply the form holds back says why.
//
// A form added to the client that loads a number from the controller gets
// an entry in one of the lists below (settingsForms, dialogForms,
// panelForms): how to open it with fresh reads, which reads it shows.
#include "mainwindowtest.h"
#include "uitest.h"

#include "dialogs/channeldialog.h"
#include "dialogs/designatedialog.h"
#include "dialogs/frequencybanddialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/receivercontroldialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "settings/designatessettingspanel.h"
#include "settings/feedhardwarepanel.h"
#include "settings/settingsview.h"
#include "state/designatemodel.h"
#include "state/frequencybandmodel.h"
#include "state/searchmodel.h"
#include "ui/camerapanel.h"
#include "ui/rssipanel.h"
#include "ui/searchpanel.h"
#include "ui/trackchannelpanel.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include "nv-designate.pb.h"
#include "nv-motion.pb.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QtTest/QTest>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace pb = google::protobuf;

namespace {

// What the controller answers for a zero: no 0 is ever given.
constexpr double GivenZero = 0.03125;

const double Unknowns[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           1e300};

// Fields a form sends back without showing them, where the controller gave
// none: the value each goes as, by request method and field.
const struct
{
    const char *method;
    const char *field;
    double value;
} Unused[] = {
    // The Az/El range and the look direction: 0, what such a field holds
    // when never set (proto3 leaves it off the wire).
    {"/Veltrane.Norvastile.Proto.Designate.GrpcService/Update", "hcs.range", 0},
    {"/Veltrane.Norvastile.Proto.Designate.GrpcService/Update", "look.az", 0},
    {"/Veltrane.Norvastile.Proto.Designate.GrpcService/Update", "look.el", 0},
    {"/Veltrane.Norvastile.Proto.Designate.GrpcService/Update", "look.range", 0},
};

bool isUnused(const std::string &method, const std::string &field, double value)
{
    for (const auto &entry : Unused) {
        if (method == entry.method && field == entry.field && value == entry.value)
            return true;
    }
    return false;
}

std::string methodName(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// The controller's news: not a read, not a command.
bool isSubscription(const std::string &name)
{
    return name == "GetEvents" || name == "GetStatus" || name == "GetData";
}

bool isRead(const std::string &name)
{
    if (isSubscription(name))
        return false;
    return name.rfind("Get", 0) == 0 || (name.rfind("Is", 0) == 0 && name.size() > 2 && std::isupper(name[2]));
}

// A call that changes something on the controller (a command).
bool isWrite(const RecordedCall &call)
{
    const std::string name = methodName(call.method);
    return !isRead(name) && !isSubscription(name) && name != "Login" && name != "RefreshAccessToken";
}

// A stop of an axis: carries nothing read.
bool isStop(const RecordedCall &call)
{
    return methodName(call.method) == "MoveVelocity"
           && call.request<Norvastile::Proto::Motion::MoveVelocityRequest>().velocity() == 0.0;
}

const pb::MethodDescriptor *methodOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return nullptr;
    return pb::DescriptorPool::generated_pool()->FindMethodByName(path.substr(1, slash - 1) + "."
                                                                  + path.substr(slash + 1));
}

std::unique_ptr<pb::Message> parse(const pb::Descriptor *type, const std::string &bytes)
{
    const pb::Message *prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
    if (!prototype)
        return nullptr;
    std::unique_ptr<pb::Message> message(prototype->New());
    if (!message->ParseFromString(bytes))
        return nullptr;
    return message;
}

// Each double of message and the messages it holds (present ones), set or
// left at 0, with its field's path ("hcs.range", "bandwidths[2]").
void forEachDouble(pb::Message *message, const std::string &prefix,
                   const std::function<void(pb::Message *, const pb::FieldDescriptor *, int, const std::string &)> &visit)
{
    const pb::Descriptor *type = message->GetDescriptor();
    const pb::Reflection *reflection = message->GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor *field = type->field(i);
        const std::string name = prefix + field->name();
        if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_DOUBLE) {
            if (!field->is_repeated()) {
                visit(message, field, -1, name);
                continue;
            }
            for (int n = 0; n < reflection->FieldSize(*message, field); ++n)
                visit(message, field, n, name + "[" + std::to_string(n) + "]");
        } else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int n = 0; n < reflection->FieldSize(*message, field); ++n)
                    forEachDouble(reflection->MutableRepeatedMessage(message, field, n), name + ".", visit);
            } else if (reflection->HasField(*message, field)) {
                forEachDouble(reflection->MutableMessage(message, field), name + ".", visit);
            }
        }
    }
}

double doubleOf(const pb::Message &message, const pb::FieldDescriptor *field, int index)
{
    return index < 0 ? message.GetReflection()->GetDouble(message, field)
                     : message.GetReflection()->GetRepeatedDouble(message, field, index);
}

void setDouble(pb::Message *message, const pb::FieldDescriptor *field, int index, double value)
{
    if (index < 0)
        message->GetReflection()->SetDouble(message, field, value);
    else
        message->GetReflection()->SetRepeatedDouble(message, field, index, value);
}

// One number a read answered: the index-th double that method answered since
// the ledger was armed, in the message-th message.
struct Key
{
    std::string method;
    int message = 0;
    std::string field;
    int index = 0;

    std::string text() const
    {
        return methodName(method) + "#" + std::to_string(message) + " " + field;
    }
};

// The controller's side of the tour: the reply filter that gives the
// numbers (and the unknown one), and what was given and typed since it was
// last armed. The filter runs on the server's threads.
class Ledger
{
public:
    // From now on: count the reads afresh; with target, answer its number as
    // unknown.
    void arm(const std::optional<Key> &target = std::nullopt, double unknown = 0)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        m_unknown = unknown;
        m_doubles.clear();
        m_messages.clear();
        m_seen.clear();
        m_given.clear();
        m_typed.clear();
    }

    void filter(const std::string &path, std::string *reply)
    {
        if (!isRead(methodName(path)))
            return;
        const pb::MethodDescriptor *method = methodOf(path);
        std::unique_ptr<pb::Message> message = method ? parse(method->output_type(), *reply) : nullptr;
        if (!message)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        const int ordinal = m_messages[path]++;
        forEachDouble(message.get(), std::string(),
                      [&](pb::Message *owner, const pb::FieldDescriptor *field, int index, const std::string &name) {
                          const Key key{path, ordinal, name, m_doubles[path]++};
                          m_seen.push_back(key);
                          if (m_target && m_target->method == key.method && m_target->index == key.index) {
                              setDouble(owner, field, index, m_unknown);
                              return;
                          }
                          double value = doubleOf(*owner, field, index);
                          if (value == 0) {
                              value = GivenZero;
                              setDouble(owner, field, index, value);
                          }
                          m_given.insert(value);
                      });
        *reply = message->SerializeAsString();
    }

    std::vector<Key> seen() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

    void typed(double value)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_typed.insert(value);
    }

    // Given since armed (never the unknown) or typed.
    bool knows(double value) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::isfinite(value) && (m_given.count(value) > 0 || m_typed.count(value) > 0);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<Key> m_target;
    double m_unknown = 0;
    std::map<std::string, int> m_doubles;
    std::map<std::string, int> m_messages;
    std::vector<Key> m_seen;
    std::set<double> m_given;
    std::set<double> m_typed;
};

class UnknownValuesTour;

// A form of the tour.
struct Form
{
    QString name;
    // Opens the form, reading what it shows (from now on: the models it
    // shows are loaded again); the window to edit and apply in, or null.
    std::function<QWidget *(UnknownValuesTour &)> open;
    // The reads whose numbers the form shows; empty: every read it made.
    std::vector<std::string> reads;
    // Of a list, the message (the record) the form shows; computed once the
    // form was opened; none: every message.
    std::function<std::optional<int>(UnknownValuesTour &)> record;
    // It loads numbers from the controller (a guard against a form that
    // stopped reading).
    bool loadsNumbers = true;
    // Its switches command at once (a panel): pressed after the edit.
    bool pressSwitches = false;
};

std::optional<int> anyRecord(UnknownValuesTour &)
{
    return std::nullopt;
}

QString text(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString();
}

// An editor the operator may change now: not one the controller gave no
// value for or that could not be read.
bool isOpenEditor(const QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    if (widget->toolTip() == FormState::unknownToolTip()
        || widget->toolTip().startsWith(FormState::unreadToolTip(QString())))
        return false;
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        const QWidget *parent = line->parentWidget();
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox *>(parent)
               && !qobject_cast<const QComboBox *>(parent);
    }
    return false;
}

class UnknownValuesTour : public MainWindowTest
{
public:
    QSharedPointer<AppData> appData() const { return window->appData(); }

    // Keeps what is opened for a visit until its end.
    template <class T>
    T *keep(T *widget)
    {
        m_opened << widget;
        return widget;
    }

    // A settings view showing page index, shown; its page.
    QWidget *settingsPage(SettingsView::PanelIndex index)
    {
        auto *view = keep(new SettingsView(appData(), index));
        view->resize(1000, 700);
        view->show();
        settle();
        return view->currentPanel();
    }

    // Waits for the dialog of type T that pressing button opens.
    template <class T>
    T *dialogFrom(QAbstractButton *button)
    {
        if (!button || !button->isEnabled())
            return nullptr;
        const QPointer<T> before = visibleWindow<T>();
        QTest::mouseClick(button, Qt::LeftButton);
        T *dialog = waitForWindow<T>(before);
        return dialog ? keep(dialog) : nullptr;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

protected:
    static ControllerSimOptions tourOptions()
    {
        ControllerSimOptions options = simOptions();
        options.role = Auth::USER_ROLE_FACTORY;
        options.refuseCommands = ControllerSimOptions::Refusal{ErrorNotAllowed, "Not now"};
        return options;
    }

    UnknownValuesTour() : MainWindowTest(tourOptions())
    {
        sim->fake().setReplyFilter([this](const std::string &path, std::string *reply) { m_ledger.filter(path, reply); });
    }

    ~UnknownValuesTour() override { sim->fake().setReplyFilter(nullptr); }

    void tour(const std::vector<Form> &forms)
    {
        startAndLogIn();
        ASSERT_TRUE(window);
        settle();
        for (const Form &form : forms) {
            SCOPED_TRACE(form.name.toStdString());
            const std::vector<Key> keys = visit(form, std::nullopt, 0);
            if (form.loadsNumbers) {
                EXPECT_FALSE(keys.empty()) << form.name.toStdString() << " read no number";
            }
            std::cout << form.name.toStdString() << ": " << keys.size() << " numbers read" << std::endl;
            for (const Key &key : keys) {
                for (const double unknown : Unknowns)
                    visit(form, key, unknown);
            }
        }
    }

private:
    // One visit: opened with fresh reads (key, when given, unknown), one
    // other field changed, applied, checked, closed. The numbers the form
    // read, as keys.
    std::vector<Key> visit(const Form &form, const std::optional<Key> &key, double unknown)
    {
        const std::string where = form.name.toStdString()
                                  + (key ? " with " + key->text() + " = " + std::to_string(unknown) : std::string());
        SCOPED_TRACE(where);
        const ErrorAnswerer answerer(true);
        m_ledger.arm(key, unknown);
        const size_t before = sim->fake().calls().size();
        QPointer<QWidget> root = form.open(*this);
        std::vector<Key> keys;
        if (!root) {
            ADD_FAILURE() << where << ": did not open";
        } else {
            settle();
            const std::optional<int> record = form.record ? form.record(*this) : std::nullopt;
            for (const Key &seen : m_ledger.seen()) {
                const bool shown = form.reads.empty()
                                   || std::find(form.reads.begin(), form.reads.end(), methodName(seen.method))
                                          != form.reads.end();
                if (shown && (!record || seen.message == *record))
                    keys.push_back(seen);
            }
            checkShown(root, where);
            editOne(root);
            if (root)
                apply(root, where);
            if (root && form.pressSwitches)
                pressSwitches(root);
            settle();
        }
        checkWrites(sim->fake().calls(), before, where);
        closeAll();
        return keys;
    }

    // No "nan" or "inf" anywhere in the window, tables included.
    static void checkShown(QWidget *root, const std::string &where)
    {
        static const QRegularExpression notNumber(QStringLiteral("\\b(nan|inf|infinity)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QWidget *top = root->window();
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            const QString shown = text(widget);
            EXPECT_FALSE(notNumber.match(shown).hasMatch()) << where << ": shows \"" << shown.toStdString() << "\"";
            if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
                const QAbstractItemModel *model = view->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    for (int column = 0; column < model->columnCount(); ++column) {
                        const QString cell = shownText(view, model->index(row, column));
                        EXPECT_FALSE(notNumber.match(cell).hasMatch())
                            << where << ": a table shows \"" << cell.toStdString() << "\"";
                    }
                }
            }
        }
    }

    // The operator's one change: a number typed into the first open spin
    // box (a line edit's text when there is none), then Tab.
    void editOne(QWidget *root)
    {
        QList<QWidget *> candidates;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            if (isOpenEditor(widget))
                candidates << widget;
        }
        QWidget *chosen = nullptr;
        for (const auto kind : {0, 1, 2}) {
            for (QWidget *widget : candidates) {
                const bool match = kind == 0   ? qobject_cast<QDoubleSpinBox *>(widget) != nullptr
                                   : kind == 1 ? qobject_cast<QSpinBox *>(widget) != nullptr
                                               : qobject_cast<QLineEdit *>(widget) != nullptr;
                if (match && !chosen)
                    chosen = widget;
            }
        }
        if (!chosen)
            return;
        const QPointer<QWidget> guard(chosen);
        chosen->setFocus();
        if (auto *box = qobject_cast<QDoubleSpinBox *>(chosen)) {
            const double scale = std::pow(10.0, box->decimals());
            double value = std::round((box->minimum() + (box->maximum() - box->minimum()) * 0.3) * scale) / scale;
            if (value == box->value())
                value = std::round((box->minimum() + (box->maximum() - box->minimum()) * 0.6) * scale) / scale;
            box->selectAll();
            QTest::keyClicks(box, QString::number(value, 'f', box->decimals()));
            m_ledger.typed(box->value());
        } else if (auto *spin = qobject_cast<QSpinBox *>(chosen)) {
            int value = spin->minimum() + (spin->maximum() - spin->minimum()) / 3;
            if (value == spin->value())
                value = spin->minimum() + (spin->maximum() - spin->minimum()) / 2;
            spin->selectAll();
            QTest::keyClicks(spin, QString::number(value));
        } else if (auto *line = qobject_cast<QLineEdit *>(chosen)) {
            line->end(false);
            QTest::keyClicks(line, QStringLiteral("x"));
        }
        if (guard)
            QTest::keyClick(guard, Qt::Key_Tab);
        settle();
    }

    // The form's own Apply, Save or OK; one it holds back says why.
    static void apply(QWidget *root, const std::string &where)
    {
        for (QPushButton *button : root->findChildren<QPushButton *>()) {
            const QString label = button->text();
            if (!button->isVisible()
                || (label != QLatin1String("Apply") && label != QLatin1String("Save") && label != QLatin1String("OK")))
                continue;
            if (!button->isEnabled()) {
                EXPECT_FALSE(button->toolTip().isEmpty()) << where << ": " << label.toStdString()
                                                          << " is disabled and does not say why";
                continue;
            }
            const QPointer<QPushButton> guard(button);
            QTest::mouseClick(button, Qt::LeftButton);
            settle();
            return; // the press may close the form
        }
    }

    static void pressSwitches(QWidget *root)
    {
        QList<QPointer<SwitchButton>> switches;
        for (SwitchButton *button : root->findChildren<SwitchButton *>())
            switches << button;
        for (const QPointer<SwitchButton> &button : switches) {
            if (button && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle();
            }
        }
    }

    // Every number of every command since before: given in the visit, typed
    // in it, or a field not shown going as the value listed for it.
    void checkWrites(const std::vector<RecordedCall> &calls, size_t before, const std::string &where)
    {
        for (size_t i = before; i < calls.size(); ++i) {
            const RecordedCall &call = calls[i];
            if (!isWrite(call) || isStop(call))
                continue;
            const pb::MethodDescriptor *method = methodOf(call.method);
            ASSERT_TRUE(method) << call.method;
            for (const std::string &bytes : call.requests) {
                std::unique_ptr<pb::Message> request = parse(method->input_type(), bytes);
                ASSERT_TRUE(request) << call.method;
                forEachDouble(request.get(), std::string(),
                              [&](pb::Message *owner, const pb::FieldDescriptor *field, int index,
                                  const std::string &name) {
                                  const double value = doubleOf(*owner, field, index);
                                  if (!m_ledger.knows(value) && !isUnused(call.method, name, value))
                                      ADD_FAILURE() << where << ": " << methodName(call.method) << " carries "
                                                    << name << " = " << value
                                                    << ", which the controller did not give nor the tour type";
                              });
            }
        }
    }

    void closeAll()
    {
        for (const QPointer<QWidget> &widget : m_opened) {
            if (!widget)
                continue;
            if (auto *dialog = qobject_cast<QDialog *>(widget.data()))
                dialog->reject();
        }
        // Dialogs before the pages that opened them.
        for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it)
            delete it->data();
        m_opened.clear();
        settle();
    }

    Ledger m_ledger;
    QList<QPointer<QWidget>> m_opened;
};

// --- the forms -----------------------------------------------------------

// Every page of the controller's settings, as the settings dialog shows it.
std::vector<Form> settingsForms()
{
    // Pages whose numbers come from lists the models hold, or none at all.
    const std::set<int> withoutNumbers = {SettingsView::PI_Designates, SettingsView::PI_Receivers,
                                          SettingsView::PI_Slaving,    SettingsView::PI_Status,
                                          SettingsView::PI_DateTime,   SettingsView::PI_Network,
                                          SettingsView::PI_Feed1,      SettingsView::PI_Feed2,
                                          SettingsView::PI_Feed3,      SettingsView::PI_Feed4,
                                          SettingsView::PI_Dehydrator};
    std::vector<Form> forms;
    for (int index = SettingsView::PI_Designates; index <= SettingsView::PI_Dehydrator; ++index) {
        const auto page = SettingsView::PanelIndex(index);
        forms.push_back({QStringLiteral("settings page %1").arg(index),
                         [page](UnknownValuesTour &tour) { return tour.settingsPage(page); },
                         {},
                         anyRecord,
                         withoutNumbers.count(index) == 0});
    }
    return forms;
}

// The row of the designate model whose designate has coordinates of kind.
std::optional<int> designateRow(UnknownValuesTour &tour, int kind)
{
    const auto model = tour.appData()->designateModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->designate(row).coords_case() == kind)
            return row;
    }
    return std::nullopt;
}

std::vector<Form> dialogForms()
{
    std::vector<Form> forms;
    // A band of the first feed, edited from its page.
    forms.push_back({QStringLiteral("frequency band dialog"),
                     [](UnknownValuesTour &tour) -> QWidget * {
                         tour.appData()->frequencyBandModel()->load();
                         auto *page = qobject_cast<FeedHardwarePanel *>(tour.settingsPage(SettingsView::PI_Feed1));
                         if (!page)
                             return nullptr;
                         QTableView *table = page->bandTable();
                         const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(table->model());
                         for (int row = 0; proxy && row < proxy->rowCount(); ++row) {
                             if (proxy->mapToSource(proxy->index(row, 0)).row() == 0)
                                 table->selectRow(row);
                         }
                         return tour.dialogFrom<FrequencyBandDialog>(page->editBandButton());
                     },
                     {"GetFrequencyBands"},
                     [](UnknownValuesTour &) { return std::optional<int>(0); }});
    // A designate of each kind, edited from the designates page.
    for (const auto &[kind, name] : {std::pair{int(DesignateDialog::AzEl), "Az/El"},
                                     std::pair{int(DesignateDialog::Gps), "GPS"},
                                     std::pair{int(DesignateDialog::Ecef), "ECEF"}}) {
        forms.push_back({QStringLiteral("designate dialog (%1)").arg(QLatin1String(name)),
                         [kind = kind](UnknownValuesTour &tour) -> QWidget * {
                             tour.appData()->designateModel()->load();
                             const std::optional<int> row = designateRow(tour, kind);
                             auto *page = qobject_cast<DesignatesSettingsPanel *>(
                                 tour.settingsPage(SettingsView::PI_Designates));
                             if (!page || !row)
                                 return nullptr;
                             page->table()->selectRow(*row);
                             return tour.dialogFrom<DesignateDialog>(page->editButton());
                         },
                         {"GetDesignates"},
                         [kind = kind](UnknownValuesTour &tour) { return designateRow(tour, kind); }});
    }
    forms.push_back({QStringLiteral("channel settings dialog"), [](UnknownValuesTour &tour) -> QWidget * {
                         auto *dialog = tour.keep(new ChannelDialog(tour.appData(), 0));
                         dialog->show();
                         return dialog;
                     }});
    forms.push_back({QStringLiteral("receiver control dialog"), [](UnknownValuesTour &tour) -> QWidget * {
                         auto *dialog = tour.keep(new ReceiverControlDialog(tour.appData(), 0));
                         dialog->show();
                         return dialog;
                     }});
    forms.push_back({QStringLiteral("scope recorder dialog"),
                     [](UnknownValuesTour &tour) -> QWidget * {
                         auto *dialog = tour.keep(new ScopeRecorderDialog(tour.appData()));
                         dialog->show();
                         return dialog;
                     },
                     {},
                     anyRecord,
                     false,
                     true});
    forms.push_back({QStringLiteral("log settings dialog"),
                     [](UnknownValuesTour &tour) -> QWidget * {
                         auto *dialog = tour.keep(new LogSettingsDialog(tour.appData()));
                         dialog->show();
                         return dialog;
                     },
                     {},
                     anyRecord,
                     false});
    return forms;
}

template <class Panel>
QWidget *panel(UnknownValuesTour &tour)
{
    auto *shown = tour.keep(new Panel(tour.appData()));
    shown->resize(500, 400);
    shown->show();
    return shown;
}

std::vector<Form> panelForms()
{
    std::vector<Form> forms;
    // The active search, as the search list and the active search read.
    forms.push_back({QStringLiteral("search panel"),
                     [](UnknownValuesTour &tour) {
                         tour.appData()->searchModel()->load();
                         return panel<SearchPanel>(tour);
                     },
                     {"GetAllSearches"},
                     [](UnknownValuesTour &tour) -> std::optional<int> {
                         const int row = tour.appData()->searchModel()->activeSearchRow();
                         return row >= 0 ? std::optional<int>(row) : std::nullopt;
                     }});
    forms.push_back({QStringLiteral("RSSI panel"), panel<RssiPanel>, {}, anyRecord, true, true});
    forms.push_back({QStringLiteral("track channel panel"), panel<TrackChannelPanel>, {}, anyRecord, true, true});
    forms.push_back({QStringLiteral("camera panel"), panel<CameraPanel>, {}, anyRecord, false, true});
    return forms;
}

} // namespace

TEST_F(UnknownValuesTour, SettingsPages)
{
    tour(settingsForms());
}

TEST_F(UnknownValuesTour, Dialogs)
{
    tour(dialogForms());
}

TEST_F(UnknownValuesTour, ControlPanels)
{
    tour(panelForms());
}
