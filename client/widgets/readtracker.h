#pragma once

#include "core/status.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <initializer_list>

class QWidget;

namespace Veltrane {

class ChangeTracker;

// Remembers which editors of a form could not be read from the controller,
// so that the form never sends a value it did not read. An unread editor
// loses its change mark and takes none (in the form's ChangeTracker, if it
// has one), is disabled on top of its own rules and shows "Could not be read:
// <reason>" as its tool tip, until a read of it succeeds. Calls to
// setEnabled(true) meanwhile are remembered and take effect then. A line
// edit, which only typing marks, stays enabled: typing into it makes its text
// the operator's own and ends its unread state. GUI thread only.
class ReadTracker : public QObject
{
    Q_OBJECT

public:
    // Turns a failed status into the reason shown.
    using Describe = QString (*)(const Core::Status &);

    ReadTracker(ChangeTracker *changes, Describe describe, QObject *parent = nullptr);
    ~ReadTracker() override;

    // Records one read that filled editors; true when it succeeded.
    bool record(QWidget *editor, const Core::Status &status);
    bool record(std::initializer_list<QWidget *> editors, const Core::Status &status);

    // Whether the form must not send editor's value (or a combined value that
    // includes it).
    bool isUnread(const QObject *editor) const { return m_unread.contains(editor); }
    bool anyUnread(std::initializer_list<const QObject *> editors) const;
    bool anyUnread() const { return !m_unread.isEmpty(); }
    // The tool tip an unread editor was given; empty for a read one.
    QString toolTip(const QObject *editor) const { return m_unread.value(editor).toolTip; }

    static QString toolTipFor(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QPointer<QWidget> editor;
        QString ownToolTip;
        QString toolTip;
        bool ownEnabled = true;
    };

    void markUnread(QWidget *editor, const QString &reason);
    void release(QObject *editor);

    QPointer<ChangeTracker> m_changes;
    Describe m_describe;
    QHash<const QObject *, Entry> m_unread;
    bool m_applying = false;
};

} // namespace Veltrane
