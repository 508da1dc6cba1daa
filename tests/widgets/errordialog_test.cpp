/*
 * Drives an error dialog and a command report through success and failure results and checks what
 * the user would see. Status codes and texts go in, and the tests read back the dialog's header
 * and message labels, its modality and its result. The last test goes one level up, where a report
 * gathers several calls, runs undo callbacks and then opens such a dialog itself. Closed dialogs
 * delete themselves through the event queue, so tests that check for this flush the queue first
 * and watch the dialog through a QPointer.
 */
#include "qtprinters.h"

#include "ui/modalscript.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace Veltrane;
using Veltrane::Core::Status;

namespace {

// Looks the label up by its object name and yields null when there is no match. Callers
// dereference the result directly, so "header" and "message" must stay the object names in the
// dialog.
QLabel *label(ErrorDialog *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QString::fromLatin1(name));
}

// The message label's text once the dialog has been shown.
QString shownLines(ErrorDialog *dialog)
{
    // The text is read after show() because lines added while hidden appear at the next show.
    // hide() rather than close() keeps the dialog alive, so a test can add lines and call this
    // again.
    dialog->show();
    const QString text = label(dialog, "message")->text();
    dialog->hide();
    return text;
}

// deleteLater() normally waits for control to return to an event loop, which a test body never
// does by itself. Sending the DeferredDelete events by hand makes the deletion happen here.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ErrorDialog, OneLinePerFailedStatus)
{
    // Code 0 yields no line even with a text, as with "Done". A failure without text falls back to
    // one derived from its code: 9 gives "Permission Denied!", 8 gives "Unknown Error (8)". An
    // empty prefix still leaves the joining space. The "Gain %2 -" rows guard against chained
    // arg() calls, where "%1 %2" would become "Gain %2 - %2" and then "Gain out of range - out of
    // range".
    struct Case
    {
        const char *prefix;
        Status status;
        const char *line; // null: no line
    } cases[] = {
        {"Offset -", Status(0, QString()), nullptr},
        {"Offset -", Status(0, "Done"), nullptr},
        {"Offset -", Status(9, "Permission Denied!"), "Offset - Permission Denied!"},
        {"Offset -", Status(9, QString()), "Offset - Permission Denied!"},
        {"Max Accel -", Status(8, QString()), "Max Accel - Unknown Error (8)"},
        {"Max Accel -", Status(-3, QString()), "Max Accel - Unknown Error (-3)"},
        {"", Status(2, "Not found"), " Not found"},
        {"", Status(9, QString()), " Permission Denied!"},
        {"Gain %2 -", Status(5, "out of range"), "Gain %2 - out of range"},
        {"Gain %2 -", Status(5, QString()), "Gain %2 - Unknown Error (5)"},
        // The controller's text is plain text, not markup.
        {"Name -", Status(3, "<b>bad</b> & \"long\""), "Name - &lt;b&gt;bad&lt;/b&gt; &amp; &quot;long&quot;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.prefix << " " << c.status.code());
        auto *dialog = new ErrorDialog(QSharedPointer<AppData>());
        dialog->addStatus(QString::fromUtf8(c.prefix), c.status);
        EXPECT_EQ(dialog->hasErrors(), c.line != nullptr);
        // A null QString compares equal to an empty one, so the success rows expect an empty
        // label.
        EXPECT_EQ(shownLines(dialog), c.line ? QString::fromUtf8(c.line) : QString());
        delete dialog;
    }
}

TEST(ErrorDialog, LinesInOrderUnderARichTextHeader)
{
    auto *dialog = new ErrorDialog(QSharedPointer<AppData>());
    dialog->setMessage(QStringLiteral("Failed to restart NVCU. The following errors occurred: <br>"));
    dialog->addStatus(QStringLiteral("Offset -"), Status(9, QString()));
    dialog->addStatus(QStringLiteral("Speed -"), Status());
    dialog->addMessage(QString());
    dialog->addMessage(QStringLiteral("Failed to get system service."));
    dialog->addStatus(QStringLiteral("Max Accel -"), Status(8, QString()));

    // Five calls leave three lines: the default Status counts as success and the empty message is
    // dropped. The separator stands between lines, with none after the last.
    EXPECT_EQ(shownLines(dialog), QStringLiteral("Offset - Permission Denied!<br/>"
                                                 "Failed to get system service.<br/>"
                                                 "Max Accel - Unknown Error (8)"));
    QLabel *header = label(dialog, "header");
    EXPECT_EQ(header->text(), QStringLiteral("Failed to restart NVCU. The following errors occurred: <br>"));
    EXPECT_EQ(header->textFormat(), Qt::RichText);
    EXPECT_TRUE(header->wordWrap());
    // Rich text is needed for the <br/> separators to work, which is why status texts have to be
    // escaped before they are added.
    EXPECT_EQ(label(dialog, "message")->textFormat(), Qt::RichText);

    // Lines added while hidden show at the next show.
    dialog->addMessage(QStringLiteral("Later"));
    EXPECT_TRUE(shownLines(dialog).endsWith(QStringLiteral("<br/>Later")));
    delete dialog;
}

TEST(ErrorDialog, FormAndSelfDeletionOnClose)
{
    QPointer<ErrorDialog> dialog = new ErrorDialog(QSharedPointer<AppData>());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(dialog->size(), QSize(320, 240));
    auto *close = dialog->findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(close->property("style").toString(), QStringLiteral("primary"));

    dialog->show();
    QTest::mouseClick(close, Qt::LeftButton);
    // The result has to be read before flushDeletes(), which destroys the dialog.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());

    dialog = new ErrorDialog(QSharedPointer<AppData>());
    dialog->show();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

TEST(ErrorDialog, ShownWindowModalOnlyWithErrors)
{
    QWidget window;
    window.show();

    QPointer<ErrorDialog> quiet = new ErrorDialog(QSharedPointer<AppData>(), &window);
    quiet->addStatus(QStringLiteral("Offset -"), Status());
    EXPECT_FALSE(quiet->showIfErrors());
    // No flushDeletes() comes first, so this holds only if the dialog is deleted directly and not
    // through deleteLater().
    EXPECT_TRUE(quiet.isNull()); // deleted at once, never shown

    QPointer<ErrorDialog> dialog = new ErrorDialog(QSharedPointer<AppData>(), &window);
    dialog->addStatus(QStringLiteral("Offset -"), Status(9, QString()));
    bool sawModal = false;
    // Queued before showIfErrors() because that call does not return until the dialog is closed.
    // The timer fires inside the dialog's own event loop, records the modal state and clicks the
    // button that ends the loop. Without the click the test would hang.
    QTimer::singleShot(0, [&] {
        sawModal = dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal
                   && QApplication::activeModalWidget() == dialog;
        if (dialog)
            dialog->findChild<QPushButton *>()->click();
    });
    EXPECT_TRUE(dialog->showIfErrors());
    EXPECT_TRUE(sawModal);
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

// Every "Failed to <action>" report is built the same way.
TEST(ErrorDialog, ReportsOfAnAction)
{
    QPointer<ErrorDialog> action = ErrorDialog::forAction(QSharedPointer<AppData>(), "restart NVCU", nullptr);
    EXPECT_EQ(action->windowTitle(), QStringLiteral("Error Occurred"));
    EXPECT_EQ(label(action, "header")->text(),
              QStringLiteral("Failed to restart NVCU. The following errors occurred: <br>"));
    // A header alone is not an error; a failed status or a message has to be added.
    EXPECT_FALSE(action->hasErrors());
    // The dialog has no parent and was never shown or closed, so nothing else would delete it.
    delete action;

    // The three endings the reports use, the action's words as given.
    EXPECT_EQ(ErrorDialog::failureHeader("set autp stow settings"),
              QStringLiteral("Failed to set autp stow settings. The following errors occurred: <br>"));
    EXPECT_EQ(ErrorDialog::failureHeader("set PTP domain", ErrorDialog::Ending::OneError),
              QStringLiteral("Failed to set PTP domain. The following error occurred: <br>"));
    EXPECT_EQ(ErrorDialog::failureHeader("change password", ErrorDialog::Ending::WithError),
              QStringLiteral("Failed to change password with error:<br>"));
    QPointer<ErrorDialog> one =
        ErrorDialog::forAction(QSharedPointer<AppData>(), "set date and time", nullptr, ErrorDialog::Ending::OneError);
    EXPECT_EQ(label(one, "header")->text(),
              QStringLiteral("Failed to set date and time. The following error occurred: <br>"));
    delete one;
}

// A command's report: nothing while every call succeeded; otherwise the
// failed calls' undos run first, then one report lists the failures.
TEST(CommandReport, UndoesThenReportsOnlyAFailure)
{
    QWidget parent;
    parent.show();
    {
        CommandReport report(QSharedPointer<AppData>(), "set MPC", &parent);
        bool undone = false;
        // add() returns true for a successful call, and the undo passed with it must not run, not
        // even at finish().
        EXPECT_TRUE(report.add("MPC -", Status(), [&] { undone = true; }));
        EXPECT_FALSE(report.failed());
        EXPECT_FALSE(report.finish());
        EXPECT_FALSE(undone);
    }

    CommandReport report(QSharedPointer<AppData>(), "set MPC", &parent);
    // Undo callbacks and the modal step append to the same list, so its final content proves both
    // which ran and in what order.
    QStringList order;
    EXPECT_FALSE(report.add("MPC -", Status(11, "busy"), [&] { order << "undo"; }));
    EXPECT_TRUE(report.add("Angle -", Status(), [&] { order << "not a failure"; }));
    // The undo is optional: this failure brings none and is still listed in the report.
    EXPECT_FALSE(report.add("Save configuration failed with error:", Status(9, QString())));
    EXPECT_TRUE(report.failed());
    Veltrane::Test::ErrorReport shown;
    Veltrane::Test::ModalScript script;
    // The step is registered before finish(), which blocks while the report is open. It notes
    // "report" first, then lets the helper copy the dialog's texts into shown and close it.
    script.then([&](QWidget *modal) {
        order << "report";
        Veltrane::Test::closeErrorDialog(&shown)(modal);
    });
    EXPECT_TRUE(report.finish());
    EXPECT_EQ(order, QStringList({"undo", "report"}));
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.title, QStringLiteral("Error Occurred"));
    EXPECT_EQ(shown.header, QStringLiteral("Failed to set MPC. The following errors occurred: <br>"));
    // The prefix and the error text are joined by a space whatever the prefix ends with, so the
    // one ending in a colon reads on as a sentence. The successful "Angle -" call leaves no line.
    EXPECT_EQ(shown.lines,
              QStringLiteral("MPC - busy<br/>Save configuration failed with error: Permission Denied!"));
    // Reported once.
    EXPECT_FALSE(report.failed());
    // finish() has cleared the failures, so a second call takes the success path and opens no
    // dialog, for which the script has no step left.
    EXPECT_FALSE(report.finish());
    // Runs deletions still pending from the closed report while parent is alive.
    flushDeletes();
}
