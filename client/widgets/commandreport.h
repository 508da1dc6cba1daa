#pragma once

#include "core/status.h"
#include "widgets/errordialog.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Veltrane {

class AppData;

// One operator command or form action that a panel or dialog sends at
// once: the results of its calls, and a refused or failed one reported in
// the "Failed to <action>" form once the command is done, after what it
// changed on screen has been put back. The client's one way to report a
// failed call (the error window itself is ErrorDialog). GUI thread only.
//
//   CommandReport report(appData, QStringLiteral("set MPC"), this);
//   if (report.add(QStringLiteral("MPC -"), track->setMpc(on, angle), [this] { showKnown(); }))
//       report.add(QStringLiteral("Save -"), track->saveConfiguration(-1, items));
//   report.finish();
class CommandReport
{
public:
    using Ending = ErrorDialog::Ending;

    CommandReport(QSharedPointer<AppData> appData, QString action, QWidget *parent,
                  Ending ending = Ending::Errors);
    CommandReport(const CommandReport &) = delete;
    CommandReport &operator=(const CommandReport &) = delete;

    // Records one call's result under prefix; true when it succeeded. When
    // it failed, undo (if given) puts back on screen what the call would have
    // changed.
    bool add(const QString &prefix, const Core::Status &status, std::function<void()> undo = {});
    // A failure that has no status (a service missing), as a line of its own.
    void addMessage(const QString &text);
    bool failed() const { return !m_failures.isEmpty(); }
    // The report's window title, "Error Occurred" unless set.
    void setTitle(const QString &title) { m_title = title; }
    // The report closes when form finishes (the form it reports for).
    void closeWith(QDialog *form) { m_form = form; }

    // With a failure recorded: runs the undos, then shows the report
    // window-modal until it is closed, and returns true. Without: false.
    bool finish();
    // The same without waiting: the report shows with modality and the
    // caller goes on (a report that comes from a task's end, a clean-up, or
    // beside a form). The report, or null without a failure.
    ErrorDialog *finishWithoutWaiting(Qt::WindowModality modality = Qt::NonModal);

private:
    struct Failure
    {
        QString prefix;
        Core::Status status;
        std::function<void()> undo;
        QString message; // a line of its own when set
    };

    ErrorDialog *takeReport();

    QSharedPointer<AppData> m_appData;
    QString m_action;
    QPointer<QWidget> m_parent;
    bool m_hadParent;
    QPointer<QDialog> m_form;
    Ending m_ending;
    QString m_title;
    QVector<Failure> m_failures;
};

} // namespace Veltrane
