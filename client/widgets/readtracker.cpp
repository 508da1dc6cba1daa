#include "widgets/readtracker.h"

#include "widgets/changetracker.h"

#include <QEvent>
#include <QLineEdit>
#include <QWidget>

namespace Veltrane {

ReadTracker::ReadTracker(ChangeTracker *changes, Describe describe, QObject *parent)
    : QObject(parent)
    , m_changes(changes)
    , m_describe(describe)
{
}

ReadTracker::~ReadTracker() = default;

bool ReadTracker::record(QWidget *editor, const Core::Status &status)
{
    return record({editor}, status);
}

bool ReadTracker::record(std::initializer_list<QWidget *> editors, const Core::Status &status)
{
    const QString reason = status ? m_describe(status) : QString();
    for (QWidget *editor : editors) {
        if (!editor)
            continue;
        if (status)
            markUnread(editor, reason);
        else
            release(editor);
    }
    return !status;
}

bool ReadTracker::anyUnread(std::initializer_list<const QObject *> editors) const
{
    for (const QObject *editor : editors)
        if (isUnread(editor))
            return true;
    return false;
}

QString ReadTracker::toolTipFor(const QString &reason)
{
    return QStringLiteral("Could not be read: %1").arg(reason.toHtmlEscaped());
}

void ReadTracker::markUnread(QWidget *editor, const QString &reason)
{
    const bool lineEdit = qobject_cast<QLineEdit *>(editor) != nullptr;
    auto it = m_unread.find(editor);
    if (it == m_unread.end()) {
        Entry entry;
        entry.editor = editor;
        entry.ownToolTip = editor->toolTip();
        entry.ownEnabled = !editor->testAttribute(Qt::WA_ForceDisabled);
        it = m_unread.insert(editor, entry);
        connect(editor, &QObject::destroyed, this, [this](QObject *gone) { m_unread.remove(gone); });
        if (lineEdit) {
            // Typing makes the text the operator's own.
            connect(static_cast<QLineEdit *>(editor), &QLineEdit::textEdited, this,
                    [this, editor] { release(editor); });
        } else {
            editor->installEventFilter(this);
        }
    }
    it->toolTip = toolTipFor(reason);
    editor->setToolTip(it->toolTip);
    if (m_changes) {
        if (lineEdit)
            m_changes->unmark(editor);
        else
            m_changes->setHeld(editor, true);
    }
    if (!lineEdit) {
        m_applying = true;
        editor->setEnabled(false);
        m_applying = false;
    }
}

void ReadTracker::release(QObject *object)
{
    auto it = m_unread.find(object);
    if (it == m_unread.end())
        return;
    const Entry entry = it.value();
    m_unread.erase(it);
    QWidget *editor = entry.editor;
    if (!editor)
        return;
    disconnect(editor, nullptr, this, nullptr);
    editor->removeEventFilter(this);
    editor->setToolTip(entry.ownToolTip);
    if (m_changes)
        m_changes->setHeld(editor, false);
    if (!qobject_cast<QLineEdit *>(editor)) {
        m_applying = true;
        editor->setEnabled(entry.ownEnabled);
        m_applying = false;
    }
}

bool ReadTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !m_applying) {
        auto it = m_unread.find(watched);
        auto *editor = qobject_cast<QWidget *>(watched);
        if (it != m_unread.end() && editor) {
            // The form's own rule changed: keep it for later, stay disabled.
            it->ownEnabled = !editor->testAttribute(Qt::WA_ForceDisabled);
            if (editor->isEnabled()) {
                m_applying = true;
                editor->setEnabled(false);
                m_applying = false;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Veltrane
