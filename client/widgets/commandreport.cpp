#include "widgets/commandreport.h"

#include "widgets/errordialog.h"

#include <utility>

namespace Veltrane {

CommandReport::CommandReport(QSharedPointer<AppData> appData, QString action, QWidget *parent)
    : m_appData(std::move(appData)), m_action(std::move(action)), m_parent(parent)
{
}

bool CommandReport::add(const QString &prefix, const Core::Status &status, std::function<void()> undo)
{
    if (!status)
        return true;
    m_failures.append({prefix, status, std::move(undo)});
    return false;
}

bool CommandReport::finish()
{
    if (m_failures.isEmpty())
        return false;
    const QVector<Failure> failures = std::exchange(m_failures, {});
    // Put back first: the report's own event loop repaints the screen, and a
    // field that loses the focus to the report must not send again.
    for (const Failure &failure : failures) {
        if (failure.undo)
            failure.undo();
    }
    ErrorDialog *dialog = ErrorDialog::forAction(m_appData, m_action, m_parent.data());
    for (const Failure &failure : failures)
        dialog->addStatus(failure.prefix, failure.status);
    dialog->showIfErrors();
    return true;
}

} // namespace Veltrane
