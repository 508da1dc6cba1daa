#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

class QWidget;

namespace Veltrane {

// Remembers which editors of a form the operator touched, so that Apply sends
// only those. Each editor is registered once, after its range, items and
// initial value are set; its change signal then marks it (by editor kind):
//   QLineEdit         textEdited (typing only, not setText)
//   QAbstractSpinBox  editingFinished (Enter or focus loss, changed or not),
//                     or valueChanged when asked for
//   QComboBox         currentIndexChanged (load with signals blocked)
//   QAbstractButton   toggled (a SwitchButton marks itself when a load
//                     changes its state)
// A mark stays until reset(). GUI thread only; the tracker does not own the
// editors and forgets one that is destroyed.
class ChangeTracker : public QObject
{
    Q_OBJECT

public:
    enum class Trigger {
        Default,      // the kind's signal above
        ValueChanged, // spin boxes: every value change, typed or set
        Clicked       // buttons: the user's clicks only, never a setChecked
    };

    explicit ChangeTracker(QObject *parent = nullptr);
    ~ChangeTracker() override;

    // Registers editor unmarked (again unmarked when it was registered) and
    // connects its change signal. False, and nothing registered, for an
    // editor of another kind or a trigger that does not fit it.
    bool add(QWidget *editor, Trigger trigger = Trigger::Default);

    bool contains(const QObject *editor) const;
    // The editor's mark; false for an editor that is not registered.
    bool isModified(const QObject *editor) const;
    // True when any registered editor is marked, enabled or not.
    bool anyModified() const;
    int count() const { return m_modified.size(); }

    // Marks editor, when registered and not held; anything else is ignored.
    void mark(const QObject *editor);
    // Unmarks every editor.
    void reset();
    void unmark(const QObject *editor);
    // A held editor is unmarked and takes no mark until it is released.
    void setHeld(const QObject *editor, bool held);
    bool isHeld(const QObject *editor) const { return m_held.contains(editor); }

public slots:
    // Marks the sender, when it is a registered editor.
    void onChanged();

private:
    QHash<const QObject *, bool> m_modified;
    QSet<const QObject *> m_held;
};

} // namespace Veltrane
