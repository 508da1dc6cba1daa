/*
 * Keeps one modified flag per registered editor and a set of held ones, both keyed by the editor's
 * address. add() connects a change signal that fits the editor's class to onChanged(), which
 * passes the sender to mark(); there a hold or a missing registration stops the flag from being
 * set. Callers read the flags with isModified() or anyModified() and clear them with reset() or
 * unmark(), which leave registrations and holds in place.
 */
#include "widgets/changetracker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace Veltrane {

ChangeTracker::ChangeTracker(QObject *parent) : QObject(parent) {}

ChangeTracker::~ChangeTracker() = default;

bool ChangeTracker::add(QWidget *editor, Trigger trigger)
{
    if (!editor)
        return false;
    // Unique: registering an editor again makes no second connection.
    const auto unique = Qt::UniqueConnection;
    const auto slot = &ChangeTracker::onChanged;
    if (trigger == Trigger::ValueChanged) {
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, slot, unique);
        else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(editor))
            connect(doubleSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, slot, unique);
        else
            return false;
    } else if (trigger == Trigger::Clicked) {
        auto *button = qobject_cast<QAbstractButton *>(editor);
        if (!button)
            return false;
        connect(button, &QAbstractButton::clicked, this, slot, unique);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        connect(line, &QLineEdit::textEdited, this, slot, unique);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor)) {
        // The abstract base takes in integer, double and date spin boxes alike, unlike the
        // ValueChanged trigger above.
        connect(spin, &QAbstractSpinBox::editingFinished, this, slot, unique);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot, unique);
    } else if (auto *button = qobject_cast<QAbstractButton *>(editor)) {
        connect(button, &QAbstractButton::toggled, this, slot, unique);
    } else {
        return false;
    }
    // A lambda cannot be connected uniquely, so the registration itself tells whether this
    // connection exists; it must be tested before the insert below.
    if (!m_modified.contains(editor))
        connect(editor, &QObject::destroyed, this, [this](QObject *gone) {
            // By now only the QObject part is left, so the pointer serves as a key alone; without
            // the removal a new object at the same address would inherit the mark or the hold.
            m_modified.remove(gone);
            m_held.remove(gone);
        });
    m_modified.insert(editor, false);
    return true;
}

bool ChangeTracker::contains(const QObject *editor) const
{
    return m_modified.contains(editor);
}

bool ChangeTracker::isModified(const QObject *editor) const
{
    return m_modified.value(editor, false);
}

bool ChangeTracker::anyModified() const
{
    for (bool modified : m_modified)
        if (modified)
            return true;
    return false;
}

void ChangeTracker::mark(const QObject *editor)
{
    auto it = m_modified.find(editor);
    if (it != m_modified.end() && !m_held.contains(editor))
        *it = true;
}

void ChangeTracker::reset()
{
    for (bool &modified : m_modified)
        modified = false;
}

void ChangeTracker::unmark(const QObject *editor)
{
    auto it = m_modified.find(editor);
    if (it != m_modified.end())
        *it = false;
}

void ChangeTracker::setHeld(const QObject *editor, bool held)
{
    auto it = m_modified.find(editor);
    if (it == m_modified.end())
        return;
    if (held) {
        *it = false;
        m_held.insert(editor);
    } else {
        // The mark cleared by the hold does not come back; the next change sets it.
        m_held.remove(editor);
    }
}

void ChangeTracker::onChanged()
{
    // sender() is null when the slot is called directly, and mark() then finds no entry.
    mark(sender());
}

} // namespace Veltrane
