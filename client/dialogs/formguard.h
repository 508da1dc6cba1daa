#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>

class QDialog;

namespace Veltrane {

class AppData;
class ErrorDialog;

// Rejects and then closes form when the controller connection drops.
void closeOnDisconnect(QDialog *form, const QSharedPointer<AppData> &appData);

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

} // namespace Veltrane
