#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QWidget;

namespace Veltrane {

class AppData;

// How a window ends with the session it belongs to.
enum class WithSession {
    // Closed unanswered when open; a window already closed is left as it is.
    Close,
    // Closed as above and deleted, open or hidden: a window that its owner
    // keeps to show again, built for the user of its session.
    Delete,
};

// The one way a window ends with its session (ClientChannel::sessionEnded:
// the link lost, a deliberate disconnect, another user or role logged in,
// another controller): what it shows and would send belongs to that
// session. A dialog is rejected first, as its Cancel would. The same user
// logging in again keeps it, edits and all.
void closeWithSession(QWidget *window, const QSharedPointer<AppData> &appData,
                      WithSession end = WithSession::Close);

// A report of what a deliberate end of a session leaves undone on its
// controller, made while the session ends: it stays open after the session
// (it names the controller), the windows that open next leave it in front
// (showOutlivingReports), and the program waits for it before it ends
// (waitForOutlivingReports).
void outliveSession(QDialog *report);
// A report of what a session's end leaves undone: made on the way out of the
// session (wayOut) it outlives it, else it closes with it. Nothing for none.
void keepReport(QDialog *report, const QSharedPointer<AppData> &appData, bool wayOut);
// Brings the open reports of outliveSession in front of whatever opened last,
// each application-modal.
void showOutlivingReports();
// Shows them so and returns once every one is closed.
void waitForOutlivingReports();

// True once the session of a window given to closeWithSession to be deleted
// has ended: its owner builds a new one then (the old one may not be gone
// yet).
bool endedWithSession(const QWidget *window);

// The session a question was asked in, for one run with exec: once
// answered, it acts only when holds() (the session it was asked in is still
// the current one), in case the question could not be closed in time.
class SessionCheck
{
public:
    explicit SessionCheck(const QSharedPointer<AppData> &appData);

    bool holds() const;

private:
    QSharedPointer<AppData> m_appData;
    quint64 m_session = 0;
};

// Whether a form is still open after a call that ran the event loop (one pass
// of processEvents, a modal exec): a lost connection delivered meanwhile may
// have finished the form or deleted it.
class OpenGuard
{
public:
    explicit OpenGuard(QDialog *form);
    ~OpenGuard();
    OpenGuard(const OpenGuard &) = delete;
    OpenGuard &operator=(const OpenGuard &) = delete;

    bool isOpen() const { return m_form && !m_finished; }

private:
    QPointer<QDialog> m_form;
    bool m_finished = false;
    QMetaObject::Connection m_connection;
};

} // namespace Veltrane
