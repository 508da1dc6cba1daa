#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace Veltrane {

class AppData;
class ErrorDialog;

// The user logged in now, as the current access token names them: empty with
// no token.
struct SessionUser
{
    QString name;
    int role = 0;

    static SessionUser current(const AppData &appData);

    bool operator==(const SessionUser &other) const { return name == other.name && role == other.role; }
    bool operator!=(const SessionUser &other) const { return !(*this == other); }
};

// Rejects and then closes form when the controller connection drops.
void closeOnDisconnect(QDialog *form, const QSharedPointer<AppData> &appData);

// As closeOnDisconnect, and also when a log-in brings another user (another
// name or role) than the one logged in when form opened: what it shows and
// would send belongs to that user's session. The same user logging in again
// keeps it, edits and all.
void closeWithSession(QDialog *form, const QSharedPointer<AppData> &appData);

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

// Runs errors window-modal when it holds a line and deletes it otherwise, as
// ErrorDialog::showIfErrors does; should form finish while the window is
// open, the window closes too. True when there were errors.
bool showErrorsOver(QDialog *form, ErrorDialog *errors);

// Shows errors without modality beside form; it closes when form finishes.
void showErrorsBeside(QDialog *form, ErrorDialog *errors);

} // namespace Veltrane
