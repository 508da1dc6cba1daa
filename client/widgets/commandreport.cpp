#include "widgets/commandreport.h"

#include <utility>

namespace Veltrane {

CommandReport::CommandReport(QSharedPointer<AppData> appData, QString action, QWidget *parent, Ending ending)
    : m_appData(std::move(appData)), m_action(std::move(action)), m_parent(parent), m_hadParent(parent),
      m_ending(ending)
{
}

bool CommandReport::add(const QString &prefix, const Core::Status &status, std::function<void()> undo)
{
    if (!status)
        return true;
    m_failures.append({prefix, status, std::move(undo), {}});
    return false;
}

void CommandReport::addMessage(const QString &text)
{
    if (!text.isEmpty())
        m_failures.append({{}, {}, {}, text});
}

ErrorDialog *CommandReport::takeReport()
{
    if (m_failures.isEmpty())
        return nullptr;
    const QVector<Failure> failures = std::exchange(m_failures, {});
    // Its widget gone (the window closed with the session meanwhile): nothing
    // to put back, nobody to tell.
    if (m_hadParent && !m_parent)
        return nullptr;
    // Put back first: the report's own event loop repaints the screen, and a
    // field that loses the focus to the report must not send again.
    for (const Failure &failure : failures) {
        if (failure.undo)
            failure.undo();
    }
    ErrorDialog *dialog = ErrorDialog::forAction(m_appData, m_action, m_parent.data(), m_ending);
    if (!m_title.isEmpty())
        dialog->setWindowTitle(m_title);
    if (m_form)
        QObject::connect(m_form.data(), &QDialog::finished, dialog, &QDialog::reject);
    for (const Failure &failure : failures) {
        if (!failure.message.isEmpty())
            dialog->addMessage(failure.message);
        else
            dialog->addStatus(failure.prefix, failure.status);
    }
    return dialog;
}

bool CommandReport::finish()
{
    ErrorDialog *dialog = takeReport();
    return dialog && dialog->showIfErrors();
}

ErrorDialog *CommandReport::finishWithoutWaiting(Qt::WindowModality modality)
{
    ErrorDialog *dialog = takeReport();
    if (!dialog)
        return nullptr;
    dialog->setWindowModality(modality);
    dialog->show();
    return dialog;
}

} // namespace Veltrane
