/*
 * Ties a form's number editors and commands to whether a status of the controller is known.
 * StatusModel's signals arrive in onKnownChanged(), which fills or blanks the editors through
 * FormState, and in onStatus(), which re-evaluates the commands alone, so a routine status does
 * not overwrite an editor. When the status goes, typed values are kept or dropped according to
 * m_dropTyped, which the channel's signals set beforehand.
 */
#include "widgets/statusfields.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/formstate.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>

#include <cmath>

namespace Veltrane {

namespace {

Core::Status noStatus()
{
    return Core::Status(ErrorUnknown, QStringLiteral("no status from the controller yet"));
}

} // namespace

StatusFields::StatusFields(QSharedPointer<AppData> appData, FormState *state, QObject *parent)
    : QObject(parent), m_appData(std::move(appData)), m_state(state)
{
    // Without application data nothing is connected and m_known stays false, so known() returns
    // null and every command is refused.
    if (!m_appData)
        return;
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        // The signal reports later changes only, so the state at construction is read here.
        m_known = model->hasControllerStatus();
        connect(model.data(), &StatusModel::controllerStatusChanged, this, &StatusFields::onKnownChanged);
        connect(model.data(), &StatusModel::statusReceived, this, &StatusFields::onStatus);
    }
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        // Announced while the status is still the controller's.
        connect(channel.data(), &ClientChannel::aboutToDisconnect, this, [this] {
            // Covers both moments: values already kept after a lost link are forgotten now, and
            // the flag makes the coming loss of status drop what is still in the editors.
            dropTyped();
            m_dropTyped = true;
        });
        // Another user's log-in, the link still up.
        connect(channel.data(), &ClientChannel::sessionEnded, this, [this] {
            const QSharedPointer<ClientChannel> link = m_appData->channel();
            // With the link down nothing is dropped here; onKnownChanged() compares controller and
            // session owner when a status is in again.
            if (link && link->isConnected()) {
                dropTyped();
                m_dropTyped = true;
            }
        });
    }
}

StatusFields::~StatusFields() = default;

void StatusFields::add(QDoubleSpinBox *editor, Read read)
{
    if (!editor || !read)
        return;
    // Appended before loading, because load(editor) finds the reader by searching m_editors.
    m_editors.append({editor, std::move(read)});
    if (m_known)
        load(editor);
    else
        m_state->record(editor, noStatus());
}

void StatusFields::addCommand(QWidget *command, QVector<Read> needs, const QString &what)
{
    if (!command)
        return;
    m_commands.append({command, std::move(needs), what});
    // Forced, since a new command starts with allowed false: if it is not allowed now, the
    // comparison would see no change and leave it without its note.
    updateCommands(true);
}

// The controller's status; null while none is known.
const StatusFields::Status *StatusFields::known() const
{
    const QSharedPointer<StatusModel> model = m_appData ? m_appData->statusModel() : nullptr;
    // Points into the model's own status, not at a copy, so it is for immediate use and not for
    // storing.
    return m_known && model ? &model->status() : nullptr;
}

bool StatusFields::commandAllowed(const Command &command) const
{
    const Status *status = known();
    if (!status)
        return false;
    // One NaN is enough to refuse: reads of 1.5 and NaN give false. With no needs listed, any
    // known status will do.
    for (const Read &read : command.needs) {
        if (std::isnan(read(*status)))
            return false;
    }
    return true;
}

bool StatusFields::allows(const QWidget *widget) const
{
    for (const Command &command : m_commands) {
        // Evaluated afresh rather than taken from command.allowed, so the answer does not depend
        // on updateCommands() having run.
        if (command.widget == widget)
            return commandAllowed(command);
    }
    return true;
}

void StatusFields::load()
{
    for (const Editor &editor : qAsConst(m_editors))
        load(editor.box);
}

void StatusFields::load(QDoubleSpinBox *box)
{
    const Status *status = known();
    if (!status || !box)
        return;
    for (const Editor &editor : qAsConst(m_editors)) {
        if (editor.box == box) {
            // Keeps listeners to the box's signals from taking the loaded number for an edit.
            const QSignalBlocker blocker(box);
            m_state->load(box, editor.read(*status));
        }
    }
}

void StatusFields::onKnownChanged(bool known)
{
    if (known == m_known)
        return;
    // Set before load() below, as known() returns null while this is false.
    m_known = known;
    if (known) {
        // A status of a controller again: loaded afresh, with what the
        // operator typed for this one.
        m_dropTyped = false;
        const QSharedPointer<ClientChannel> channel = m_appData->channel();
        if (!channel || channel->controller() != m_typedController || channel->sessionOwner() != m_typedOwner)
            dropTyped();
        // The status goes in first and the kept values over it; the other way round load() would
        // replace them.
        load();
        for (Editor &editor : m_editors) {
            if (editor.typed && editor.box) {
                const QSignalBlocker blocker(editor.box);
                m_state->setOperatorValue(editor.box, editor.typedValue);
            }
            editor.typed = false;
        }
    } else {
        if (m_dropTyped)
            dropTyped();
        else
            keepTyped();
        m_dropTyped = false;
        // Must come after keepTyped(), which reads the values out of the editors that this blanks.
        showUnknown();
    }
    // Forced because the note depends on m_known too: a command can stay refused while its reason
    // changes from no status to a missing value.
    updateCommands(true);
}

void StatusFields::onStatus()
{
    updateCommands(false);
}

void StatusFields::updateCommands(bool force)
{
    bool changed = false;
    for (Command &command : m_commands) {
        const bool allowed = commandAllowed(command);
        if (!force && allowed == command.allowed)
            continue;
        command.allowed = allowed;
        changed = true;
        QString note;
        if (!m_known)
            note = QStringLiteral("No status from the controller yet.");
        else if (!allowed)
            note = QStringLiteral("No %1 from the controller.").arg(command.what);
        m_state->setNote(command.widget, note);
    }
    if (changed)
        m_state->update();
}

void StatusFields::showUnknown()
{
    for (const Editor &editor : qAsConst(m_editors)) {
        if (!editor.box)
            continue;
        const QSignalBlocker blocker(editor.box);
        m_state->record(editor.box, noStatus());
    }
}

void StatusFields::keepTyped()
{
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    m_typedController = channel ? channel->controller() : QByteArray();
    m_typedOwner = channel ? channel->sessionOwner() : QString();
    for (Editor &editor : m_editors) {
        const std::optional<double> value = editor.box ? m_state->value(editor.box) : std::nullopt;
        // The optional is tested for holding a number, not for being non-zero, so a typed 0 is
        // kept.
        editor.typed = editor.box && m_state->isChanged(editor.box) && value;
        if (editor.typed)
            editor.typedValue = *value;
    }
}

void StatusFields::dropTyped()
{
    for (Editor &editor : m_editors)
        editor.typed = false;
}

} // namespace Veltrane
