#pragma once

#include "core/status.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QAbstractItemModel;
class QComboBox;
class QDateTime;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace Veltrane {

// What a form knows of its editors beyond what they show: which values could
// not be read from the controller and why, which the operator changed, the
// value a double editor was loaded with (before the editor rounded or
// clamped it), the value each editor was last loaded with, and which loaded
// value lay outside its editor's range.
//
// Values from the controller go into the editors through load(), and the
// outcome of each read through record(); neither marks an editor. An editor
// registered with add() is marked only when the operator changes its value:
// typing into a line edit, a spin box or date edit whose value the operator
// changed, another entry picked in a combo box, a switch toggled. Typing
// into a spin box marks it also where its value stays, as long as the typed
// value differs from the controller's as given (typed over a value the box
// rounded or clamped). Focus passing through an editor (Tab, Enter) marks
// nothing. An edit the operator abandons, leaving a spin box with text that
// is not a value (cleared, a sign alone), puts the loaded value back as it
// was shown, unmarked, before the form hears of the edit.
//
// Lists read whole from the controller are recorded the same way
// (followList): a list that could not be read is an unread widget.
//
// Enabling: the form gives its own rule (setRule) and update() sets every
// widget the state knows enabled when the rule allows it and its value was
// read. An unread widget is disabled and says "Could not be read: <reason>"
// as its tool tip; it shows no value (a dash in spin boxes, date and time
// edits and on/off switches, no entry in combo boxes, no text in line edits,
// no switch checked) and takes no mark. A line edit stays live: typing makes its text the
// operator's own. record() runs update() after every read.
//
// Values: an editor that holds a value the controller did not give has none
// to send. One whose read failed is unread (above). One the controller
// answered without a value (a double it gave as unknown, NaN; a count it
// did not give) is unknown: it shows no value either, framed ("valid" =
// false) and saying "No value: not given by the controller.", but it stays
// live under the form's rule, so that the operator can type one; what is
// typed is the operator's value, marked. value() gives nothing for either,
// never the box's minimum or a default; a form that must send such a value
// asks missingNote() for the reason it cannot yet (for its Save or Apply),
// and a field it does not show goes back as the controller gave it or not
// at all.
//
// GUI thread only. The state does not own the widgets and forgets one that
// is destroyed.
class FormState : public QObject
{
    Q_OBJECT

public:
    // Turns a failed status into the reason shown.
    using Describe = QString (*)(const Core::Status &);
    // The form's own rule: whether widget may be used now, read or not.
    using Rule = std::function<bool(const QWidget *widget)>;

    explicit FormState(Describe describe, QObject *parent = nullptr);
    ~FormState() override;

    // Registers editor, unmarked, and watches the operator's changes of it:
    // line edits, spin boxes, date and time edits, combo boxes and checkable
    // buttons. Call once its range, items and first value are set. False,
    // and nothing registered, for another kind.
    bool add(QWidget *editor);
    bool contains(const QObject *editor) const;

    // Enabling.
    void setRule(Rule rule);
    // Applies the rule and the record to every widget the state knows.
    void update();
    // A tool tip of the form's own that overrides the others while set (the
    // reason a rule disables the widget); empty to drop it.
    void setNote(QWidget *widget, const QString &toolTip);

    // Reads. Records one read that filled widgets (editors or buttons that
    // act on the value); true when it succeeded.
    bool record(QWidget *widget, const Core::Status &status);
    bool record(std::initializer_list<QWidget *> widgets, const Core::Status &status);
    // Reads one value through get (a getter taking a T&, returning its
    // status) and records it; value changes only when the read succeeded.
    template <typename T, typename Get>
    bool read(std::initializer_list<QWidget *> widgets, T &value, Get get)
    {
        T result = value;
        const Core::Status status = get(result);
        if (!status)
            value = result;
        return record(widgets, status);
    }
    template <typename T, typename Get>
    bool read(QWidget *widget, T &value, Get get)
    {
        return read({widget}, value, get);
    }
    // Records the read of one editor and, when it succeeded, loads value.
    template <typename Editor, typename V>
    bool recordAndLoad(Editor *editor, const Core::Status &status, const V &value)
    {
        if (!record(editor, status))
            return false;
        load(editor, value);
        return true;
    }
    // Lists: widget (a table, a list, a combo box) shows the list model
    // behind model, through any proxy models. The model's last read of its
    // whole list (ListRead) is recorded as the widget's read, now and at
    // every reset of the model: while it failed the widget is unread. A model
    // that tells nothing of its reads leaves the widget to the rule alone.
    void followList(QWidget *widget, QAbstractItemModel *model);

    // Holds no value from the controller: its read failed, or the
    // controller gave none, and the operator typed none since.
    bool isUnread(const QObject *widget) const;
    bool anyUnread(std::initializer_list<const QObject *> widgets) const;
    bool anyUnread() const;
    // The controller gave no value (unknown) and the operator typed none.
    bool isUnknown(const QObject *widget) const;
    // Why editors cannot be sent yet: empty when each holds a value, else
    // "No value for <names> (not given by the controller): type one first."
    // naming each field by its label (its buddy), or "could not be read"
    // for a value whose read failed.
    QString missingNote(std::initializer_list<const QWidget *> editors) const;
    QString missingNote(const QList<const QWidget *> &editors) const;
    // action (a Save, an Apply) may be used only while each of editors holds
    // a value: otherwise it is disabled and its tool tip is missingNote()
    // (unless the form's own note is set). Replaces what was required of
    // action before; update() and every change of a value apply it.
    void requireValues(QWidget *action, const QList<QWidget *> &editors);
    // The name of editor's field: the text of the label whose buddy it is,
    // without its colon; else its accessible or object name.
    static QString fieldName(const QWidget *editor);

    // What an editor shows and whether it is marked always agree. By
    // default a load replaces the operator's pending change, value and mark.
    // A form that loads again while the operator edits (a settings page
    // reads on every show) keeps them instead: load() then leaves a marked
    // editor, its value and its mark, as the operator left it. A read that
    // fails makes an editor unread either way.
    void setKeepsChanges(bool keep);

    // Loads: a value read from the controller into its editor, unmarked. A
    // double the controller gave as unknown (NaN) is loadUnknown().
    // Outside the editor's range (a spin box's bounds, a combo box's item
    // data) the editor is marked "valid" = false for the style sheet and its
    // tool tip gives the controller's value, until the operator changes it or
    // a value within range is loaded.
    void load(QDoubleSpinBox *box, double value);
    void load(QSpinBox *box, qint64 value);
    void load(QLineEdit *edit, const QString &text);
    // Selects the item whose data equals data; none when no item has it,
    // and none, unmarked, for an invalid data (the controller names none).
    void load(QComboBox *box, const QVariant &data);
    void load(QAbstractButton *button, bool checked);
    void load(QDateTimeEdit *edit, const QDateTime &value);
    // The controller answered for editor without a value: it shows none and
    // is unknown (above), unmarked.
    void loadUnknown(QWidget *editor);

    // What a spin box stands for: the value it was loaded with, unrounded and
    // unclamped, until the operator changes it; then its own value. None
    // while it holds no value (unread or unknown); the box's own value when
    // nothing was ever loaded into it (the form's default for a new record).
    std::optional<double> value(const QDoubleSpinBox *box) const;
    std::optional<qint64> value(const QSpinBox *box) const;
    bool isOutOfRange(const QObject *editor) const;

    // The value last loaded into editor, kept through the operator's changes
    // (a double, an integer, a bool, a text, a combo box's item data or a
    // date and time); invalid while it is unread or nothing was loaded.
    QVariant loaded(const QObject *editor) const;
    // Loads editor's last loaded value again (a refused change put back);
    // false when nothing was loaded.
    bool revert(QWidget *editor);
    // Puts value into box as the operator's own, marked (a value typed
    // earlier and kept while the form could show none, or one the operator
    // chose to take).
    void setOperatorValue(QDoubleSpinBox *box, double value);

    // Changes made to the editors while one lives are the form's, not the
    // operator's (filling a combo box, changing a range).
    class Loading
    {
    public:
        explicit Loading(FormState &state);
        ~Loading();
        Loading(const Loading &) = delete;
        Loading &operator=(const Loading &) = delete;

    private:
        FormState &m_state;
        // The outermost one: what the marked editors showed when it began.
        QHash<const QObject *, QVariant> m_markedShown;
    };

    // Changes. An editor counts as changed when the operator changed it and
    // it is not unread.
    bool isChanged(const QObject *editor) const;
    // Any registered editor marked, enabled or not.
    bool anyChanged() const;
    // Marks editor as the operator's change would (registered and read only).
    void mark(const QObject *editor);
    void clearChanges();
    // Clears the marks of editors only (changes sent by an action of their
    // own).
    void clearChanges(std::initializer_list<const QObject *> editors);

    static QString unreadToolTip(const QString &reason);
    // The tool tip of an unknown editor.
    static QString unknownToolTip();
    static QString dash();
    // The cause recorded for values not read because no controller is
    // connected: before the first load and after the link drops.
    static Core::Status notConnected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onEdited();
    void onTyped();
    void onSpinTyped();
    void onSpinText();

private:
    struct Entry
    {
        QPointer<QWidget> widget;
        bool registered = false;
        bool changed = false;
        bool unread = false;
        bool unknown = false; // unread because the controller gave no value: live
        bool dashed = false;
        QString reason;
        QString outOfRange; // the tool tip while a loaded value lies outside the range
        QString note;
        QList<QPointer<QWidget>> required; // an action's editors that must hold values
        QString requirement; // why the action cannot be used now
        bool hasLoaded = false;
        double loaded = 0; // a spin box's loaded value
        qint64 loadedInteger = 0;
        bool decorated = false;
        QString ownToolTip;
        QVariant last; // a spin box's or date edit's value when last seen
        QVariant controller; // the value last loaded
        bool hasController = false; // something was loaded (a combo box's none too)
        bool givenNone = false; // the last load was the controller's no value
        bool typed = false; // the operator typed into a spin box since its last load
    };

    Entry &entry(QWidget *widget);
    bool keepsChange(const Entry &entry) const;
    static QVariant valueOf(const QWidget *widget);
    // What an editor of any kind shows.
    static QVariant shownValue(const QWidget *widget);
    void operatorChanged(QObject *editor);
    void abandonIfNoValue(QObject *watched);
    // A spin box's value typed by the operator, against the controller's.
    static bool differsFromController(const Entry &entry, const QVariant &value);
    void setUnread(Entry &entry, const QString &reason);
    void setUnknown(Entry &entry);
    void setRead(Entry &entry);
    void showDash(Entry &entry, bool dashed);
    void setOutOfRange(QWidget *widget, const QString &toolTip);
    void decorate(Entry &entry);

    Describe m_describe;
    Rule m_rule;
    QHash<const QObject *, Entry> m_entries;
    int m_loading = 0;
    bool m_keepChanges = false;
};

} // namespace Veltrane
