#pragma once

#include "core/status.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Veltrane {

class AppData;

// One operator command that a panel or dialog sends at once: the results of
// its calls, and a refused or failed one reported in the "Failed to <action>"
// form once the command is done, after what it changed on screen has been
// put back. GUI thread only.
//
//   CommandReport report(appData, QStringLiteral("set MPC"), this);
//   if (report.add(QStringLiteral("MPC -"), track->setMpc(on, angle), [this] { showKnown(); }))
//       report.add(QStringLiteral("Save -"), track->saveConfiguration(-1, items));
//   report.finish();
class CommandReport
{
public:
    CommandReport(QSharedPointer<AppData> appData, QString action, QWidget *parent);
    CommandReport(const CommandReport &) = delete;
    CommandReport &operator=(const CommandReport &) = delete;

    // Records one call's result under prefix; true when it succeeded. When
    // it failed, undo (if given) puts back on screen what the call would have
    // changed.
    bool add(const QString &prefix, const Core::Status &status, std::function<void()> undo = {});
    bool failed() const { return !m_failures.isEmpty(); }

    // With a failure recorded: runs the undos, then shows the report
    // window-modal until it is closed, and returns true. Without: false.
    bool finish();

private:
    struct Failure
    {
        QString prefix;
        Core::Status status;
        std::function<void()> undo;
    };

    QSharedPointer<AppData> m_appData;
    QString m_action;
    QPointer<QWidget> m_parent;
    QVector<Failure> m_failures;
};

} // namespace Veltrane
