/*
 * Ties windows to the session they were opened in, and keeps chosen reports open beyond it.
 * closeWithSession() reacts to the channel's sessionEnded, while outliveSession() only marks a
 * dialog, which the show and wait functions later find among the top-level windows. SessionCheck
 * and OpenGuard let code that ran an event loop ask afterwards whether its session or form is
 * still there.
 */
#include "dialogs/formguard.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Veltrane {

namespace {

const char *const SessionEndedProperty = "sessionEnded";
const char *const OutlivesSessionProperty = "outlivesSession";

QList<QPointer<QDialog>> outlivingReports()
{
    QList<QPointer<QDialog>> reports;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->property(OutlivesSessionProperty).toBool())
            reports << dialog;
    }
    return reports;
}

// In front of the window opened last, and the one window that takes input.
void bringToFront(QDialog *report)
{
    // Qt applies a changed modality only when the window is shown again, hence the hide first.
    report->hide();
    report->setWindowModality(Qt::ApplicationModal);
    report->show();
    report->raise();
    report->activateWindow();
}

} // namespace

void closeWithSession(QWidget *window, const QSharedPointer<AppData> &appData, WithSession end)
{
    const QSharedPointer<ClientChannel> channel = appData ? appData->channel() : nullptr;
    if (!channel)
        return;
    // With window as the context object, the connection goes away when the window is deleted, so
    // the lambda never sees a dead pointer.
    QObject::connect(channel.data(), &ClientChannel::sessionEnded, window, [window, end] {
        // A finished dialog is not finished again: its Cancel ran already.
        if (window->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            window->close();
        }
        if (end == WithSession::Delete) {
            // deleteLater() waits for the event loop; until then the mark tells endedWithSession()
            // that this window is spent.
            window->setProperty(SessionEndedProperty, true);
            window->deleteLater();
        }
    });
}

void outliveSession(QDialog *report)
{
    report->setProperty(OutlivesSessionProperty, true);
}

void keepReport(QDialog *report, const QSharedPointer<AppData> &appData, bool wayOut)
{
    if (!report)
        return;
    if (wayOut)
        outliveSession(report);
    else
        closeWithSession(report, appData);
}

void showOutlivingReports()
{
    for (const QPointer<QDialog> &report : outlivingReports())
        bringToFront(report);
}

void waitForOutlivingReports()
{
    // The list is taken once, and each nested loop below can close or delete later entries, so
    // every entry is tested again on its turn.
    for (const QPointer<QDialog> &report : outlivingReports()) {
        if (!report || !report->isVisible())
            continue;
        QEventLoop loop;
        QObject::connect(report.data(), &QDialog::finished, &loop, &QEventLoop::quit);
        // A report deleted without finishing would otherwise leave the loop running for good.
        QObject::connect(report.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        bringToFront(report);
        loop.exec();
    }
}

bool endedWithSession(const QWidget *window)
{
    return window && window->property(SessionEndedProperty).toBool();
}

SessionCheck::SessionCheck(const QSharedPointer<AppData> &appData) : m_appData(appData)
{
    if (const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr)
        m_session = channel->sessionNumber();
}

bool SessionCheck::holds() const
{
    const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr;
    // Asked under session number 4 and answered under 5, this is false, as it is without a channel
    // or after its shutdown.
    return channel && !channel->isShutDown() && channel->sessionNumber() == m_session;
}

OpenGuard::OpenGuard(QDialog *form)
    : m_form(form),
      m_connection(QObject::connect(form, &QDialog::finished, [this] { m_finished = true; }))
{
}

OpenGuard::~OpenGuard()
{
    // The lambda holds this guard's address and the form may live longer, so the connection must
    // end here.
    QObject::disconnect(m_connection);
}

} // namespace Veltrane
