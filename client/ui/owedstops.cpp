/*
 * Words and shows the warnings about axes whose stop their controller has not taken. One function
 * asks before the operator leaves and blocks for the answer; the other only informs and returns at
 * once. Both share the title and the list text, and the first also drives the input manager: it
 * stops the axes, then either resumes or marks the stops as told.
 */
#include "ui/owedstops.h"

#include "dialogs/formguard.h"
#include "state/appdata.h"
#include "state/inputmanager.h"

#include <QMessageBox>
#include <QPushButton>

namespace Veltrane {

namespace {

const QString Title = QStringLiteral("Stop Not Taken");

// What the operator reads of stops owed; elsewhere: to controllers other
// than the one logged in to.
QString owedStopsText(const QStringList &stops, bool elsewhere)
{
    QString text = QStringLiteral("These axes may still be moving: their controller has not taken their stop.\n");
    for (const QString &stop : stops)
        text += QStringLiteral("\n    %1").arg(stop);
    text += QStringLiteral("\n\nEach stop goes out when this client logs in to that controller again.");
    if (elsewhere)
        text += QStringLiteral(" The controller logged in to now is another one, by the certificate it presented.");
    return text;
}

} // namespace

bool confirmLeaving(const QSharedPointer<AppData> &appData, Leaving leaving, QWidget *parent)
{
    const QSharedPointer<InputManager> input = appData ? appData->inputManager() : nullptr;
    // Without an input manager there is nothing to stop or to ask about.
    if (!input)
        return true;
    input->stopAll();
    // Exit counts stops owed to any controller, a change of server only those of the current one:
    // a stop owed to controller B does not hold up leaving controller A.
    const InputManager::Owed which =
        leaving == Leaving::Exit ? InputManager::Owed::Anywhere : InputManager::Owed::Here;
    // Read after stopAll(), so that a stop taken just now is not listed.
    const QStringList stops = input->owedStops(which);
    if (stops.isEmpty())
        return true;

    QMessageBox question(QMessageBox::Warning, Title,
                         owedStopsText(stops, false) +
                             (leaving == Leaving::Exit ? QStringLiteral("\n\nExit anyway?")
                                                       : QStringLiteral("\n\nLeave this controller anyway?")),
                         QMessageBox::NoButton, parent);
    question.setObjectName(QStringLiteral("owedStops"));
    // Plain text keeps the line breaks and indents of the list and shows the names in it as they
    // are.
    question.setTextFormat(Qt::PlainText);
    QPushButton *go = question.addButton(
        leaving == Leaving::Exit ? QStringLiteral("Exit Anyway") : QStringLiteral("Change Server Anyway"),
        QMessageBox::AcceptRole);
    QPushButton *stay = question.addButton(QStringLiteral("Stay"), QMessageBox::RejectRole);
    // Return and Escape both mean staying, so that leaving takes a deliberate click.
    question.setDefaultButton(stay);
    question.setEscapeButton(stay);
    question.setWindowModality(Qt::ApplicationModal);
    question.exec();
    // Anything but the "go" button counts as staying, and the devices stopped above get their
    // control back.
    if (question.clickedButton() != go) {
        input->resume();
        return false;
    }
    input->owedStopsTold(which);
    return true;
}

void tellOwedStops(const QSharedPointer<AppData> &appData, const QStringList &stops, bool sessionEnded,
                   QWidget *parent)
{
    // On the heap, because the box outlives this call; it deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Warning, Title, owedStopsText(stops, !sessionEnded), QMessageBox::Ok,
                                parent);
    box->setObjectName(QStringLiteral("owedStops"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    keepReport(box, appData, sessionEnded);
    box->show();
}

} // namespace Veltrane
