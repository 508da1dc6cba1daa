#pragma once

#include "nv-status.pb.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>

class QDoubleSpinBox;
class QWidget;

namespace Veltrane {

class AppData;
class FormState;

// The editors of a form that are filled from the controller's status, and
// the form's commands that need values of it. They follow the status model:
// while it holds no status of the controller's (before the first, while the
// link is down, after Change Server) the editors show no number and the
// commands are disabled, saying why; a value the status gives as unknown
// (NaN) shows none either, and disables the commands that need it. At the
// first status after none the editors are loaded afresh, except those the
// operator had changed: after a lost link their values come back, marked as
// the operator's, once a status of the same controller is in again. A
// deliberate disconnect (Change Server, Exit), another controller or another
// user's log-in drops them.
//
// The form's rule asks allows() about the commands. GUI thread only.
class StatusFields : public QObject
{
    Q_OBJECT

public:
    using Status = Norvastile::Proto::Status::Status;
    using Read = std::function<double(const Status &)>;

    StatusFields(QSharedPointer<AppData> appData, FormState *state, QObject *parent);
    ~StatusFields() override;

    // editor shows read(status): from now on when a status is known, at the
    // first status after none, and at load().
    void add(QDoubleSpinBox *editor, Read read);
    // command needs a status of the controller's whose reads are all known;
    // otherwise it is disabled, its tool tip saying "No <what> from the
    // controller."
    void addCommand(QWidget *command, QVector<Read> needs, const QString &what);

    // Whether the form may enable widget now: false for a command whose
    // values are not known; true for every other widget.
    bool allows(const QWidget *widget) const;

    // Loads the editors from the status now (replacing the operator's
    // changes); nothing while no status is known.
    void load();
    void load(QDoubleSpinBox *editor);

private:
    struct Command
    {
        QPointer<QWidget> widget;
        QVector<Read> needs;
        QString what;
        bool allowed = false;
    };

    const Status *known() const;
    bool commandAllowed(const Command &command) const;
    void onKnownChanged(bool known);
    void onStatus();
    // Notes and enabling of the commands, as the status now allows them.
    void updateCommands(bool force);
    void showUnknown();
    void keepTyped();
    void dropTyped();

    QSharedPointer<AppData> m_appData;
    FormState *m_state;
    struct Editor
    {
        QPointer<QDoubleSpinBox> box;
        Read read;
        // The operator's value, kept while no status is known.
        bool typed = false;
        double typedValue = 0;
    };

    QVector<Editor> m_editors;
    QVector<Command> m_commands;
    bool m_known = false;
    // The controller and the session's user the kept values were typed for.
    QByteArray m_typedController;
    QString m_typedOwner;
    // The link is ending on purpose or for another user: what the operator
    // typed goes with it.
    bool m_dropTyped = false;
};

} // namespace Veltrane
