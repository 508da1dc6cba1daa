/*
 * Tracks for each widget of a form whether its value could be read, what the controller gave and
 * whether the operator changed it, and shows this by enabling, tool tips, a dash and the "valid"
 * property. add registers an editor, load and record bring in the controller's answers, and the
 * editor's signals mark the operator's changes. The state sits in one Entry per widget. Values set
 * by code go in within a Loading scope, which keeps their signals from counting as the operator's
 * edits. update then applies the state to the widgets.
 */
#include "widgets/formstate.h"

#include "common.pb.h"

#include "state/rowlistmodel.h"
#include "widgets/repolish.h"
#include "widgets/switchbutton.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>
#include <limits>

namespace Veltrane {

namespace {

QString number(double value)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 reads 0.3, not
    // 0.30000000000000004.
    return QString::number(value, 'g', 12);
}

QString outsideToolTip(const QString &value, const QString &minimum, const QString &maximum)
{
    return QStringLiteral("The controller's value %1 is outside %2 to %3.").arg(value, minimum, maximum);
}

// A switch that says on or off in words; one that only names its item keeps
// its text.
SwitchButton *onOffSwitch(QWidget *widget)
{
    auto *button = qobject_cast<SwitchButton *>(widget);
    return button && button->onText() != button->offText() ? button : nullptr;
}

QAbstractItemModel *sourceOf(QAbstractItemModel *model)
{
    // Follows a chain of proxies down to the model that holds the rows. A proxy without a source
    // ends the chain and is itself returned; null gives null.
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        if (!proxy->sourceModel())
            break;
        model = proxy->sourceModel();
    }
    return model;
}

} // namespace

FormState::FormState(Describe describe, QObject *parent)
    : QObject(parent)
    , m_describe(describe)
{
}

FormState::~FormState() = default;

FormState::Loading::Loading(FormState &state)
    : m_state(state)
{
    // Scopes nest, as when a load takes the dash off first. Only the outermost one notes what the
    // marked editors show.
    if (m_state.m_loading++ > 0)
        return;
    for (auto it = m_state.m_entries.cbegin(); it != m_state.m_entries.cend(); ++it) {
        if (it->changed && it->widget)
            m_markedShown.insert(it.key(), shownValue(it->widget));
    }
}

FormState::Loading::~Loading()
{
    // The count must be back at zero before edits are taken as the operator's again; an inner
    // scope leaves the comparison to the outermost.
    if (--m_state.m_loading > 0)
        return;
    // A marked editor whose value the form changed (a range narrowed, a list
    // filled again without the operator's pick) no longer shows the
    // operator's value: unmarked, the next load puts the controller's back.
    for (auto it = m_markedShown.cbegin(); it != m_markedShown.cend(); ++it) {
        // Looked up again, because an editor may have been destroyed during the scope.
        const auto entry = m_state.m_entries.find(it.key());
        if (entry != m_state.m_entries.end() && entry->widget && shownValue(entry->widget) != it.value())
            entry->changed = false;
    }
}

QString FormState::unreadToolTip(const QString &reason)
{
    return QStringLiteral("Could not be read: %1").arg(reason.toHtmlEscaped());
}

QString FormState::unknownToolTip()
{
    return QStringLiteral("No value: not given by the controller.");
}

QString FormState::dash()
{
    return QStringLiteral("\u2013");
}

Core::Status FormState::notConnected()
{
    return Core::Status(ErrorUnknown, QStringLiteral("not connected"));
}

// The value of an editor whose change signal may come without a change (a
// spin box emits it for every Enter); invalid for the others.
QVariant FormState::valueOf(const QWidget *widget)
{
    if (auto *doubleSpin = qobject_cast<const QDoubleSpinBox *>(widget))
        return doubleSpin->value();
    if (auto *spin = qobject_cast<const QSpinBox *>(widget))
        return spin->value();
    if (auto *dateTime = qobject_cast<const QDateTimeEdit *>(widget))
        return dateTime->dateTime();
    return QVariant();
}

QVariant FormState::shownValue(const QWidget *widget)
{
    const QVariant value = valueOf(widget);
    if (value.isValid())
        return value;
    // A combo box is compared by its item's data, or its text when there is none, not by its
    // index: a list filled again with the same pick at another place counts as unchanged.
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentIndex() < 0      ? QVariant()
               : combo->currentData().isValid() ? combo->currentData()
                                                : QVariant(combo->currentText());
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->isChecked();
    return QVariant();
}

FormState::Entry &FormState::entry(QWidget *widget)
{
    // Creates the entry on first use, also for widgets that are not registered editors, such as an
    // action button or one that only has a note.
    auto it = m_entries.find(widget);
    if (it == m_entries.end()) {
        Entry created;
        created.widget = widget;
        it = m_entries.insert(widget, created);
        // Without this, a new widget at the same address would take over the state of the one
        // destroyed.
        connect(widget, &QObject::destroyed, this, [this](QObject *gone) { m_entries.remove(gone); });
    }
    return *it;
}

void FormState::setKeepsChanges(bool keep)
{
    m_keepChanges = keep;
}

bool FormState::keepsChange(const Entry &e) const
{
    // The test by which a load leaves an editor alone. An editor without a value is not protected,
    // and revert takes the mark off first to get past it.
    return m_keepChanges && e.registered && e.changed && !e.unread;
}

bool FormState::add(QWidget *editor)
{
    if (!editor)
        return false;
    // Connections are unique, so adding an editor twice does not report its edits twice. A line
    // edit is followed by textEdited, which setText does not emit; the other signals also come for
    // changes made by code and rely on the Loading count.
    const auto edited = &FormState::onEdited;
    const auto unique = Qt::UniqueConnection;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        connect(line, &QLineEdit::textEdited, this, &FormState::onTyped, unique);
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(editor))
        connect(doubleSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, edited, unique);
    else if (auto *spin = qobject_cast<QSpinBox *>(editor))
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, edited, unique);
    else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor))
        connect(dateTime, &QDateTimeEdit::dateTimeChanged, this, edited, unique);
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, edited, unique);
    else if (auto *button = qobject_cast<QAbstractButton *>(editor); button && button->isCheckable())
        connect(button, &QAbstractButton::toggled, this, edited, unique);
    else
        return false;
    // The operator's typing in a spin box, which its value signal tells only
    // when the value moves: its text field's own edits, seen after the box
    // has read the text.
    if (qobject_cast<QDoubleSpinBox *>(editor) || qobject_cast<QSpinBox *>(editor)) {
        if (auto *text = editor->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)) {
            connect(text, &QLineEdit::textEdited, this, &FormState::onSpinTyped, unique);
            connect(text, &QLineEdit::textChanged, this, &FormState::onSpinText, unique);
        }
        // Leaving it: before the box takes or corrects the text.
        editor->removeEventFilter(this);
        editor->installEventFilter(this);
    }
    Entry &e = entry(editor);
    e.registered = true;
    // Adding an editor again drops its mark but keeps what was loaded.
    e.changed = false;
    // The starting point for onEdited, which compares each signal's value with this one.
    e.last = valueOf(editor);
    return true;
}

bool FormState::contains(const QObject *editor) const
{
    const auto it = m_entries.constFind(editor);
    return it != m_entries.constEnd() && it->registered;
}

void FormState::setRule(Rule rule)
{
    // Stored only; the widgets follow at the next update.
    m_rule = std::move(rule);
}

// Keeps action disabled while one of editors has no value; update rebuilds the note that names
// them and serves as action's tool tip.
void FormState::requireValues(QWidget *action, const QList<QWidget *> &editors)
{
    if (!action)
        return;
    Entry &e = entry(action);
    e.required.clear();
    for (QWidget *editor : editors)
        e.required << editor;
    update();
}

// Brings enabling and tool tips in line with the entries. It covers all entries at once, since one
// editor's value can free an action that waits for it.
void FormState::update()
{
    for (Entry &e : m_entries) {
        QWidget *widget = e.widget;
        if (!widget)
            continue;
        if (!e.required.isEmpty()) {
            QList<const QWidget *> editors;
            // An editor deleted meanwhile comes as null, finds no entry in missingNote and so no
            // longer holds the action back.
            for (const QPointer<QWidget> &editor : e.required)
                editors << editor.data();
            e.requirement = missingNote(editors);
        }
        const bool allowed = (!m_rule || m_rule(widget)) && e.requirement.isEmpty();
        // A spin box whose read failed is disabled, while one the controller gave no value for
        // stays open for typing. A line edit stays open in both cases, as operatorChanged accepts
        // typing there.
        const bool live = !e.unread || e.unknown || qobject_cast<QLineEdit *>(widget);
        widget->setEnabled(allowed && live);
        decorate(e);
    }
}

void FormState::setNote(QWidget *widget, const QString &toolTip)
{
    if (!widget)
        return;
    Entry &e = entry(widget);
    // The note comes before the other tool tips in decorate; an empty one lets them show again.
    e.note = toolTip;
    decorate(e);
}

bool FormState::record(QWidget *widget, const Core::Status &status)
{
    return record({widget}, status);
}

// Returns true for a success. A failure takes the value away from the widgets, an operator's
// change included; a success only lifts the unread state and leaves the value to load.
bool FormState::record(std::initializer_list<QWidget *> widgets, const Core::Status &status)
{
    const QString reason = status ? m_describe(status) : QString();
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        Entry &e = entry(widget);
        // A read that succeeded gives an unknown editor no value: only a
        // load does.
        if (status)
            setUnread(e, reason);
        else if (!e.unknown)
            setRead(e);
    }
    update();
    return !status;
}

// Gives widget the read status of the list behind model, now and after each reset. The proxies are
// followed once, at this call, so a proxy given another source later is not noticed.
void FormState::followList(QWidget *widget, QAbstractItemModel *model)
{
    QAbstractItemModel *source = sourceOf(model);
    const auto *list = dynamic_cast<const ListRead *>(source);
    if (!widget)
        return;
    entry(widget);
    // A model that reports no read status leaves the widget with a plain entry.
    if (!list) {
        update();
        return;
    }
    record(widget, list->readStatus());
    const QPointer<QWidget> guard(widget);
    // The widget may go before the model, hence the guard. list is the source itself under another
    // type, so it exists whenever the signal comes.
    connect(source, &QAbstractItemModel::modelReset, this, [this, guard, list] {
        if (guard)
            record(guard, list->readStatus());
    });
}

bool FormState::isUnread(const QObject *widget) const
{
    const auto it = m_entries.constFind(widget);
    return it != m_entries.constEnd() && it->unread;
}

bool FormState::anyUnread(std::initializer_list<const QObject *> widgets) const
{
    for (const QObject *widget : widgets)
        if (isUnread(widget))
            return true;
    return false;
}

bool FormState::anyUnread() const
{
    for (const Entry &e : m_entries)
        if (e.unread)
            return true;
    return false;
}

bool FormState::isUnknown(const QObject *widget) const
{
    const auto it = m_entries.constFind(widget);
    return it != m_entries.constEnd() && it->unknown;
}

QString FormState::fieldName(const QWidget *editor)
{
    if (!editor)
        return QString();
    // The editor's name is the text of the label whose buddy it is: "&Speed:" becomes "Speed".
    // Without such a label the accessible name serves, then the object name.
    for (const QLabel *label : editor->window()->findChildren<QLabel *>()) {
        if (label->buddy() != editor)
            continue;
        QString text = label->text();
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    }
    return !editor->accessibleName().isEmpty() ? editor->accessibleName() : editor->objectName();
}

QString FormState::missingNote(std::initializer_list<const QWidget *> editors) const
{
    return missingNote(QList<const QWidget *>(editors));
}

// Names the editors without a value in two groups, since the operator can type a value only where
// the controller gave none. An empty result means that nothing is missing, which update takes as
// leave to enable the action.
QString FormState::missingNote(const QList<const QWidget *> &editors) const
{
    QStringList unknown;
    QStringList unread;
    for (const QWidget *editor : editors) {
        const auto it = m_entries.constFind(editor);
        if (it == m_entries.constEnd() || !it->unread)
            continue;
        (it->unknown ? unknown : unread) << fieldName(editor);
    }
    QStringList parts;
    if (!unknown.isEmpty())
        parts << QStringLiteral("No value for %1 (not given by the controller): type one first.")
                     .arg(unknown.join(QStringLiteral(", ")));
    if (!unread.isEmpty())
        parts << QStringLiteral("No value for %1 (could not be read).").arg(unread.join(QStringLiteral(", ")));
    return parts.join(QLatin1Char(' '));
}

// Forgets both the controller's value and the operator's change. With hasController false, revert
// has nothing to go back to and refuses.
void FormState::setUnread(Entry &e, const QString &reason)
{
    e.unread = true;
    e.unknown = false;
    e.reason = reason;
    e.changed = false;
    e.hasLoaded = false;
    e.controller = QVariant();
    e.hasController = false;
    e.givenNone = false;
    e.typed = false;
    e.outOfRange.clear();
    // Last, after the mark is gone, so that the Loading scope inside does not take the editor for
    // a marked one.
    showDash(e, true);
}

// No value, but the controller answered: the operator may type one.
void FormState::setUnknown(Entry &e)
{
    setUnread(e, QString());
    // Set after setUnread, which clears all three. unknown thus comes only together with unread,
    // while hasController lets revert return to this state.
    e.unknown = true;
    e.hasController = true;
    e.givenNone = true;
    decorate(e);
}

// Lifts the unread state and the dash only; the value, the mark and the controller's value are the
// caller's concern.
void FormState::setRead(Entry &e)
{
    e.unread = false;
    e.unknown = false;
    e.reason.clear();
    showDash(e, false);
}

// What an unread widget shows: no value.
void FormState::showDash(Entry &e, bool dashed)
{
    QWidget *widget = e.widget;
    if (!widget || e.dashed == dashed)
        return;
    e.dashed = dashed;
    // Moving the box to its minimum emits change signals, which must not mark it.
    const Loading loading(*this);
    const QString text = dashed ? dash() : QString();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget)) {
        // Qt shows the special text in place of the minimum, so the box is moved there to show the
        // dash. Its own value is then the minimum, which is why value() answers nothing for an
        // unread box. An empty text turns this off.
        spin->setSpecialValueText(text);
        if (dashed)
            spin->setValue(spin->minimum());
    } else if (auto *intSpin = qobject_cast<QSpinBox *>(widget)) {
        intSpin->setSpecialValueText(text);
        if (dashed)
            intSpin->setValue(intSpin->minimum());
    } else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(widget)) {
        dateTime->setSpecialValueText(text);
        if (dashed)
            dateTime->setDateTime(dateTime->minimumDateTime());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (dashed)
            combo->setCurrentIndex(-1);
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        if (dashed)
            line->clear();
    } else if (auto *toggle = qobject_cast<SwitchButton *>(widget)) {
        // Neither on nor off: unchecked, and an on/off switch says neither.
        if (dashed) {
            // Unlike the Loading scope, the blocker also keeps the toggle from other listeners.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(false);
        }
        if (onOffSwitch(widget)) {
            if (dashed)
                toggle->setText(text);
            else
                toggle->setChecked(toggle->isChecked()); // its state's text again
        }
    }
    // Later signals are compared with what the widget holds now.
    e.last = valueOf(widget);
}

void FormState::load(QDoubleSpinBox *box, double value)
{
    Entry &e = entry(box);
    if (keepsChange(e))
        return;
    // NaN stands for no value given, not for a number to show.
    if (std::isnan(value)) {
        loadUnknown(box);
        return;
    }
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    const bool wasUnread = e.unread;
    // Before the value is set: with the special text still there, a loaded value equal to the
    // minimum would show as a dash.
    setRead(e);
    {
        const Loading loading(*this);
        box->setValue(value);
    }
    e.last = valueOf(e.widget);
    e.hasLoaded = true;
    // Kept beside the box, which rounds and limits: 1.23456 in a box with two decimals shows 1.23,
    // yet value() returns 1.23456 until the operator edits it.
    e.loaded = value;
    e.controller = value;
    // A value of 120 in a box up to 100 shows 100; the tool tip tells the real value and value()
    // still returns 120.
    const bool inside = value >= box->minimum() && value <= box->maximum();
    setOutOfRange(box, inside ? QString()
                              : outsideToolTip(number(value), number(box->minimum()), number(box->maximum())));
    if (wasUnread)
        update();
}

void FormState::load(QSpinBox *box, qint64 value)
{
    Entry &e = entry(box);
    if (keepsChange(e))
        return;
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    const bool wasUnread = e.unread;
    setRead(e);
    {
        const Loading loading(*this);
        // Limited before the cast, since 3000000000 does not fit an int; the box then applies its
        // own range. The full value stays in loadedInteger.
        const qint64 shown = qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max());
        box->setValue(static_cast<int>(shown));
    }
    e.last = valueOf(e.widget);
    e.hasLoaded = true;
    e.loadedInteger = value;
    e.controller = value;
    const bool inside = value >= box->minimum() && value <= box->maximum();
    setOutOfRange(box, inside ? QString()
                              : outsideToolTip(QString::number(value), QString::number(box->minimum()),
                                               QString::number(box->maximum())));
    if (wasUnread)
        update();
}

void FormState::load(QLineEdit *edit, const QString &text)
{
    Entry &e = entry(edit);
    if (keepsChange(e))
        return;
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    const bool wasUnread = e.unread;
    setRead(e);
    {
        const Loading loading(*this);
        edit->setText(text);
    }
    e.last = valueOf(e.widget);
    e.controller = text;
    // A text has no range, so a mark set before is simply cleared.
    setOutOfRange(edit, QString());
    if (wasUnread)
        update();
}

void FormState::load(QComboBox *box, const QVariant &data)
{
    Entry &e = entry(box);
    if (keepsChange(e))
        return;
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    const bool wasUnread = e.unread;
    setRead(e);
    // The list has to be filled before this call. Invalid data selects nothing and is no error;
    // data missing from the list also selects nothing, but gets the out-of-range mark.
    const int index = data.isValid() ? box->findData(data) : -1;
    {
        const Loading loading(*this);
        box->setCurrentIndex(index);
    }
    e.last = valueOf(e.widget);
    e.controller = data;
    setOutOfRange(box, index >= 0 || !data.isValid() ? QString()
                                  : QStringLiteral("The controller's value %1 is not one of the choices.")
                                        .arg(data.toString()));
    if (wasUnread)
        update();
}

void FormState::load(QAbstractButton *button, bool checked)
{
    Entry &e = entry(button);
    if (keepsChange(e))
        return;
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    // Noted before setRead clears it. Only an editor that gains a value can free a waiting action,
    // so other loads skip the update.
    const bool wasUnread = e.unread;
    setRead(e);
    {
        const Loading loading(*this);
        button->setChecked(checked);
    }
    e.last = valueOf(e.widget);
    e.controller = checked;
    if (wasUnread)
        update();
}

void FormState::load(QDateTimeEdit *edit, const QDateTime &value)
{
    Entry &e = entry(edit);
    if (keepsChange(e))
        return;
    e.changed = false; // the value shown is the controller's again
    e.typed = false;
    e.hasController = true;
    e.givenNone = false;
    const bool wasUnread = e.unread;
    setRead(e);
    {
        const Loading loading(*this);
        edit->setDateTime(value);
    }
    e.last = valueOf(e.widget);
    // The value as given, even where the edit limits it to its own range; loaded and revert work
    // from this one.
    e.controller = value;
    if (wasUnread)
        update();
}

void FormState::loadUnknown(QWidget *editor)
{
    if (!editor)
        return;
    Entry &e = entry(editor);
    if (keepsChange(e))
        return;
    setUnknown(e);
    update();
}

void FormState::setOutOfRange(QWidget *widget, const QString &toolTip)
{
    Entry &e = entry(widget);
    e.outOfRange = toolTip;
    decorate(e);
}

// Three answers in order: nothing without a value, the loaded value at full precision while the
// operator has not edited it, else what the box holds.
std::optional<double> FormState::value(const QDoubleSpinBox *box) const
{
    const auto it = m_entries.constFind(box);
    if (it != m_entries.constEnd() && it->unread)
        return std::nullopt;
    if (it != m_entries.constEnd() && it->hasLoaded)
        return it->loaded;
    return box->value();
}

std::optional<qint64> FormState::value(const QSpinBox *box) const
{
    const auto it = m_entries.constFind(box);
    if (it != m_entries.constEnd() && it->unread)
        return std::nullopt;
    if (it != m_entries.constEnd() && it->hasLoaded)
        return it->loadedInteger;
    return box->value();
}

QVariant FormState::loaded(const QObject *editor) const
{
    const auto it = m_entries.constFind(editor);
    // Still the controller's value after the operator's edit, so a caller can compare the two.
    return it != m_entries.constEnd() && !it->unread ? it->controller : QVariant();
}

bool FormState::revert(QWidget *editor)
{
    const auto it = m_entries.constFind(editor);
    // Refuses an editor that was never loaded or whose read failed. One the controller gave no
    // value for passes and goes back to its dash.
    if (it == m_entries.constEnd() || !it->hasController || (it->unread && !it->unknown))
        return false;
    // Copied first, because load writes to the entry it comes from.
    const QVariant value = it->controller;
    m_entries[editor].changed = false; // so that a form that keeps changes loads it too
    if (it->givenNone) {
        loadUnknown(editor);
        return true;
    }
    // Going through load brings back the full precision and the out-of-range mark along with the
    // value.
    if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(editor))
        load(doubleSpin, value.toDouble());
    else if (auto *spin = qobject_cast<QSpinBox *>(editor))
        load(spin, value.toLongLong());
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        load(line, value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        load(combo, value);
    else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor))
        load(dateTime, value.toDateTime());
    else if (auto *button = qobject_cast<QAbstractButton *>(editor))
        load(button, value.toBool());
    else
        return false;
    return true;
}

void FormState::setOperatorValue(QDoubleSpinBox *box, double value)
{
    Entry &e = entry(box);
    if (!e.registered)
        return;
    const bool wasUnread = e.unread;
    // Done here because operatorChanged ignores a spin box whose read failed, while a value set
    // this way is to count in any case.
    setRead(e);
    {
        const Loading loading(*this);
        box->setValue(value);
    }
    e.last = valueOf(box);
    // After the scope has closed: its end takes the mark off an editor whose value moved, and this
    // sets it again.
    operatorChanged(box);
    // operatorChanged found the unread state already lifted and so did not update the waiting
    // actions itself.
    if (wasUnread)
        update();
}

bool FormState::isOutOfRange(const QObject *editor) const
{
    const auto it = m_entries.constFind(editor);
    return it != m_entries.constEnd() && !it->outOfRange.isEmpty();
}

bool FormState::isChanged(const QObject *editor) const
{
    const auto it = m_entries.constFind(editor);
    return it != m_entries.constEnd() && it->registered && it->changed && !it->unread;
}

bool FormState::anyChanged() const
{
    for (const Entry &e : m_entries)
        if (e.registered && e.changed)
            return true;
    return false;
}

void FormState::mark(const QObject *editor)
{
    const auto it = m_entries.find(editor);
    // Sets the mark alone. Unlike after an operator's edit, value() goes on returning the loaded
    // value.
    if (it != m_entries.end() && it->registered && !it->unread)
        it->changed = true;
}

void FormState::clearChanges()
{
    // Only the marks go; the controller's values stay, so revert still returns to the last load.
    for (Entry &e : m_entries)
        e.changed = false;
}

void FormState::clearChanges(std::initializer_list<const QObject *> editors)
{
    for (const QObject *editor : editors) {
        const auto it = m_entries.find(editor);
        if (it != m_entries.end())
            it->changed = false;
    }
}

void FormState::onEdited()
{
    const auto it = m_entries.find(sender());
    if (it == m_entries.end() || !it->widget)
        return;
    // A spin box that says it changed while it did not (Enter) is left
    // alone, unless the operator typed a value other than the controller's.
    const QVariant now = valueOf(it->widget);
    // Combo boxes and buttons have no value here: their signals come only with a change and go
    // straight on.
    if (now.isValid()) {
        const bool same = now == it->last;
        // Updated during a load as well, so that a later signal is not compared with an outdated
        // value.
        it->last = now;
        // With 1.234 loaded and 1.23 shown, typing 1.23 does not move the box's value, yet the
        // operator now wants 1.23 instead of 1.234: that counts as an edit.
        if (same && !(it->typed && differsFromController(*it, now)))
            return;
    }
    if (m_loading == 0)
        operatorChanged(sender());
}

void FormState::onTyped()
{
    operatorChanged(sender());
}

void FormState::onSpinTyped()
{
    // The sender is the text field inside the spin box; the entry belongs to the box, its parent.
    QObject *box = sender() ? sender()->parent() : nullptr;
    const auto it = m_entries.find(box);
    // Qt emits textEdited before textChanged, so the flag is set when onSpinText runs for the same
    // key.
    if (it != m_entries.end() && m_loading == 0)
        it->typed = true;
}

// After the box has taken the typed text as its value; text that is not a
// value (cleared, a sign alone) changes nothing yet.
void FormState::onSpinText()
{
    QObject *box = sender() ? sender()->parent() : nullptr;
    const auto it = m_entries.find(box);
    if (it == m_entries.end() || !it->widget || !it->typed || it->changed || m_loading > 0)
        return;
    if (!static_cast<QAbstractSpinBox *>(it->widget.data())->hasAcceptableInput())
        return;
    // Any value typed where the controller gave none is the operator's,
    // also one that equals the box's own (its minimum, shown as a dash).
    const QVariant now = valueOf(it->widget);
    if (it->unknown || differsFromController(*it, now))
        operatorChanged(box);
}

bool FormState::eventFilter(QObject *watched, QEvent *event)
{
    const bool leaving =
        event->type() == QEvent::FocusOut
        || (event->type() == QEvent::KeyPress
            && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter));
    if (leaving) {
        // First, as it may load the controller's value again and so change the dash looked at
        // below.
        abandonIfNoValue(watched);
        // A value typed where the controller gave none shows as a number
        // once the operator leaves it (not while typing: the box would
        // rewrite the text under the cursor).
        const auto it = m_entries.find(watched);
        if (it != m_entries.end() && it->dashed && !it->unread)
            showDash(*it, false);
    }
    // The event is not consumed, so the box still handles the key or the loss of focus.
    return QObject::eventFilter(watched, event);
}

// An edit left with text that is not a value (the field cleared, a sign
// alone) is abandoned: the controller's value comes back as it was loaded,
// its out-of-range mark included, unmarked, before the box takes the text
// and the form hears of the edit. Without a value of the controller's the
// box puts its own back.
void FormState::abandonIfNoValue(QObject *watched)
{
    auto *box = qobject_cast<QAbstractSpinBox *>(watched);
    const auto it = m_entries.constFind(watched);
    // Text that is a value is left for the box to take; during a load nothing is abandoned.
    if (!box || it == m_entries.constEnd() || !it->registered || m_loading > 0 || box->hasAcceptableInput())
        return;
    revert(box);
}

bool FormState::differsFromController(const Entry &e, const QVariant &value)
{
    // False where there is no value to compare with; onSpinText treats the unknown case by itself.
    if (!e.hasController || e.givenNone || !value.isValid())
        return false;
    // Compared with the unrounded value of the controller, not with what the box showed. Only spin
    // boxes get here, so what is not a double is an integer.
    if (e.controller.type() == QVariant::Double)
        return value.toDouble() != e.controller.toDouble();
    return value.toLongLong() != e.controller.toLongLong();
}

// The operator's value from now on: marked, neither the loaded value nor
// out of range any more. Typing into an unread line edit, or into any editor
// the controller gave no value for, makes the value the operator's own;
// other unread editors take no mark.
void FormState::operatorChanged(QObject *editor)
{
    const auto it = m_entries.find(editor);
    if (it == m_entries.end() || !it->registered || !it->widget)
        return;
    Entry &e = *it;
    const bool hadNoValue = e.unread;
    if (e.unread) {
        if (!e.unknown && !qobject_cast<QLineEdit *>(e.widget))
            return;
        // A spin box being typed into keeps its text until it is left.
        if (e.unknown && qobject_cast<QAbstractSpinBox *>(e.widget) && e.widget->hasFocus()) {
            // As setRead, but dashed stays set; eventFilter takes the dash off when the box is
            // left.
            e.unread = false;
            e.unknown = false;
            e.reason.clear();
        } else {
            setRead(e);
        }
    }
    e.changed = true;
    // From here on value() reads the box instead of the loaded value.
    e.hasLoaded = false;
    e.outOfRange.clear();
    decorate(e);
    // What waited for a value may be used now.
    if (hadNoValue)
        update();
}

void FormState::decorate(Entry &e)
{
    QWidget *widget = e.widget;
    if (!widget)
        return;
    // The first text found wins: the form's note, the missing values, the failed or empty read,
    // then the range.
    QString toolTip = e.note;
    if (toolTip.isEmpty())
        toolTip = e.requirement;
    if (toolTip.isEmpty() && e.unread)
        toolTip = e.unknown ? unknownToolTip() : unreadToolTip(e.reason);
    if (toolTip.isEmpty())
        toolTip = e.outOfRange;
    if (!toolTip.isEmpty()) {
        // The widget's own tool tip is saved at the first decoration only; later, one of the texts
        // from here would be saved in its place and come back as the widget's own.
        if (!e.decorated) {
            e.ownToolTip = widget->toolTip();
            e.decorated = true;
        }
        widget->setToolTip(toolTip);
    } else if (e.decorated) {
        widget->setToolTip(e.ownToolTip);
        e.decorated = false;
    }
    // An invalid QVariant removes the dynamic property and equals the property of a widget that
    // never had it, so the style is renewed only on a real change. A failed read alone does not
    // set it to false.
    const QVariant valid = e.outOfRange.isEmpty() && !e.unknown ? QVariant() : QVariant(false);
    if (widget->property("valid") != valid) {
        widget->setProperty("valid", valid);
        repolish(widget);
    }
}

} // namespace Veltrane
