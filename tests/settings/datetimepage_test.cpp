/*
 * Drives the date and time page against a scripted controller and checks both ends: what the
 * widgets show and which System calls go out, in what order. The fixture sets default answers; a
 * test replaces some of them and then hides and shows the page, or presses a button, to have them
 * read. A mark taken before a press limits the compared calls to those the press caused, so the
 * reads made on showing don't count. Expected local times rest on the process time zone, which is
 * set during static initialization.
 */
#include "hardwarepagetest.h"

#include "rpc/systemclientservice.h"
#include "settings/datetimehardwarepanel.h"
#include "settings/ntpaddserverdialog.h"

#include "nv-system.pb.h"

#include <QDateEdit>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

// This program runs five hours behind UTC (in winter), before Qt starts.
const bool ZoneSet = [] {
    // The last argument overwrites a TZ already in the environment, so the expected times hold on
    // a machine in another zone. tzset() then makes the C library take up the new value.
    setenv("TZ", "America/New_York", 1);
    tzset();
    return true;
}();

using Methods = std::vector<std::string>;
using Items = std::vector<int>;

class DateTimePageTest : public HardwarePageTest
{
protected:
    // Gives each test a controller that answers the page's reads and changes: clock at 0, domain 0
    // and two servers. Tests replace single answers afterwards, before the show or press that
    // should meet them.
    DateTimePageTest()
    {
        for (const char *method : {"SetDateAndTime", "SetPtpDomain", "AddNtpServer", "DeleteNtpServer",
                                   "SaveConfiguration"})
            answerStatus("System", method);
        answerClock(0, 0);
        answerServers({"a.pool.ntp.org", "b.pool.ntp.org"});
    }

    // Left to each test rather than done in the constructor, because the last test needs a page
    // without the service.
    void addSystem() { addService<SystemClientService>(); }

    // Sets the answers to both reads, so a test that only wants another clock still has to pass
    // the domain it expects. The seconds count from 1970 in UTC; the page does the conversion to
    // local time.
    void answerClock(qint64 seconds, int domain)
    {
        System::GetDateAndTimeReply clock;
        clock.set_timestamp(seconds);
        answer("System", "GetDateAndTime", clock);
        System::GetPtpDomainReply ptp;
        ptp.set_domain(domain);
        answer("System", "GetPtpDomain", ptp);
    }

    // The list arrives as a stream with one reply per server, in the given order. An empty vector
    // makes a stream without replies, which is an empty list and not a failed read.
    void answerServers(const std::vector<std::string> &servers)
    {
        std::vector<System::GetNtpServersReply> replies;
        for (const std::string &server : servers) {
            replies.emplace_back();
            replies.back().set_server(server);
        }
        fake.stream(path("System", "GetNtpServers"), replies);
    }

    // Reads the model row by row, so order and duplicates count in the comparison, as do rows
    // scrolled out of view.
    static QStringList shownServers(DateTimeHardwarePanel *page)
    {
        QStringList names;
        QAbstractItemModel *model = page->serverList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the click must go there and not to the list itself. The row has to exist.
    static void clickServer(DateTimeHardwarePanel *page, int row)
    {
        QListView *list = page->serverList();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Joins the items of all save requests into one list. Two saves of one item look the same here
    // as one save of two, so the tests also compare the calls made.
    static std::vector<int> savedItems(const std::vector<System::SaveConfigurationRequest> &saves)
    {
        std::vector<int> items;
        for (const auto &save : saves)
            items.insert(items.end(), save.items().begin(), save.items().end());
        return items;
    }

    // Takes the last match because an earlier dialog may still be a child of the page while it
    // waits for deletion. Callers keep the result in a QPointer, which turns null when the dialog
    // is destroyed.
    static NtpAddServerDialog *openAddDialog(DateTimeHardwarePanel *page)
    {
        QTest::mouseClick(page->addServerButton(), Qt::LeftButton);
        const auto dialogs = page->findChildren<NtpAddServerDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }

    // Carries out pending deleteLater() calls at once. The event type has to be named, since
    // processing events in the ordinary way from here would leave deferred deletes waiting.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A page that is already visible gets no new show event, so it is hidden first; the tests
    // count on the page reading the controller again when shown.
    static void reshow(QWidget *page)
    {
        page->hide();
        page->show();
    }
};

TEST_F(DateTimePageTest, ClockIsShownAndSentInLocalTime)
{
    ASSERT_TRUE(ZoneSet);
    addSystem();
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_FACTORY);
    // Timestamp 0 is midnight UTC on 1 January 1970; five hours earlier in New York it is 19:00 on
    // the last day of 1969, so the date has to shift as well as the time.
    EXPECT_EQ(page->dateEdit()->date(), QDate(1969, 12, 31));
    EXPECT_EQ(page->timeEdit()->time(), QTime(19, 0, 0));
    // Finds the label by the start of its text. If there is none the result is an empty string,
    // and the comparison below fails without a null pointer being followed.
    const auto label = [&] {
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text().startsWith("System Time"))
                return l->text();
        return QString();
    }();
    EXPECT_EQ(label, "System Time [EST]:");

    // Unchanged editors send the shown instant again.
    size_t mark = callMark();
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark), Methods{"SetDateAndTime"});
    EXPECT_EQ(sent<System::SetDateAndTimeRequest>("System", "SetDateAndTime").back().timestamp(), 0);

    // 2023-11-14 17:13:20 in New York is 22:13:20 UTC.
    page->dateEdit()->setDate(QDate(2023, 11, 14));
    page->timeEdit()->setTime(QTime(17, 13, 20));
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    EXPECT_EQ(sent<System::SetDateAndTimeRequest>("System", "SetDateAndTime").back().timestamp(), 1700000000);

    // Summer time shows in the editors; every press sends again, no save.
    answerClock(1720000000, 0); // 2024-07-03 09:46:40 UTC, 05:46:40 EDT
    reshow(page.get());
    EXPECT_EQ(page->timeEdit()->time(), QTime(5, 46, 40));
    mark = callMark();
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark), (Methods{"SetDateAndTime", "SetDateAndTime"}));
    EXPECT_EQ(sent<System::SetDateAndTimeRequest>("System", "SetDateAndTime").back().timestamp(), 1720000000);
}

TEST_F(DateTimePageTest, StandardTimeNameAlsoDuringSummerTime)
{
    // Sydney keeps summer time in December (AEDT, GMT+11); the locale data
    // may lack the abbreviation.
    const QString sydney = DateTimeHardwarePanel::standardTimeName(QTimeZone("Australia/Sydney"));
    EXPECT_TRUE(sydney == "AEST" || sydney == "GMT+10") << sydney.toStdString();
    // New York and Sydney are in opposite hemispheres, so on any day of the year at least one of
    // them keeps summer time. A name taken from the current date would therefore fail one of the
    // two checks whenever the test runs.
    EXPECT_EQ(DateTimeHardwarePanel::standardTimeName(QTimeZone("America/New_York")), "EST");
}

TEST_F(DateTimePageTest, FailedReadsShowNoValueAndAFailedSetIsReported)
{
    addSystem();
    answerClock(1700000000, 42);
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
    // The first read has to succeed, so that the failed one below must clear values already on
    // screen and not merely leave empty fields empty.
    EXPECT_EQ(page->domainSpinBox()->value(), 42);
    fake.fail(path("System", "GetDateAndTime"), grpc::StatusCode::UNAVAILABLE);
    fake.fail(path("System", "GetPtpDomain"), grpc::StatusCode::UNAVAILABLE);
    reshow(page.get());
    // Compares the text and not the date, because a date editor holds a valid date even while it
    // displays a dash.
    EXPECT_EQ(page->dateEdit()->text(), "\u2013");
    EXPECT_EQ(page->timeEdit()->text(), "\u2013");
    EXPECT_EQ(page->domainSpinBox()->text(), "\u2013");
    // Unread: nothing to set until a read succeeds.
    EXPECT_FALSE(page->setDateTimeButton()->isEnabled());
    EXPECT_FALSE(page->domainSpinBox()->isEnabled());
    answerClock(1700000000, 42);
    reshow(page.get());
    EXPECT_TRUE(page->setDateTimeButton()->isEnabled());
    EXPECT_EQ(page->dateEdit()->date(), QDate(2023, 11, 14));
    EXPECT_EQ(page->timeEdit()->time(), QTime(17, 13, 20));

    // Here the controller answers with its own error code and message, unlike the gRPC failures
    // above; the message has to reach the user.
    answerStatus("System", "SetDateAndTime", ErrorNotAllowed, "clock is disciplined");
    ErrorDialogReader reader;
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    ASSERT_EQ(reader.seen().size(), 1);
    EXPECT_EQ(reader.modality().front(), Qt::WindowModal);
    const QString all = reader.seen().front().join('|');
    EXPECT_TRUE(all.contains("Failed to set date and time. The following error occurred: <br>"));
    EXPECT_TRUE(all.contains("clock is disciplined")) << all.toStdString();
}

TEST_F(DateTimePageTest, DomainIsSentOnEveryPressOnceEdited)
{
    addSystem();
    answerClock(0, 7);
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_FACTORY);
    ErrorDialogReader reader;

    // The spin box shows the controller's 7 but nobody has edited it, so the press must send
    // neither a domain nor a save.
    size_t mark = callMark();
    QTest::mouseClick(page->setDomainButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("System", mark).empty());

    typeInto(page->domainSpinBox(), "24");
    mark = callMark();
    // Sending does not use up the edit: the second press sends 24 again, and each press is
    // followed by its own save.
    QTest::mouseClick(page->setDomainButton(), Qt::LeftButton);
    QTest::mouseClick(page->setDomainButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark),
              (Methods{"SetPtpDomain", "SaveConfiguration", "SetPtpDomain", "SaveConfiguration"}));
    for (const auto &request : sent<System::SetPtpDomainRequest>("System", "SetPtpDomain"))
        EXPECT_EQ(request.domain(), 24);
    EXPECT_EQ(savedItems(sent<System::SaveConfigurationRequest>("System", "SaveConfiguration")),
              (Items{System::CI_PtpDomain, System::CI_PtpDomain}));
    EXPECT_TRUE(reader.seen().isEmpty());

    // Taken: shown again, the page shows the controller's domain (another
    // client's), and a press sends that one.
    answerClock(0, 9);
    reshow(page.get());
    EXPECT_EQ(page->domainSpinBox()->value(), 9);
    // The value is now the controller's 9 and not the typed 24, yet the press still sends, where
    // the first press of the test did not. Having been edited once outlasts the reload.
    QTest::mouseClick(page->setDomainButton(), Qt::LeftButton);
    EXPECT_EQ(sent<System::SetPtpDomainRequest>("System", "SetPtpDomain").back().domain(), 9);

    // Only the save is refused while the domain itself is accepted. The dialog still names the
    // whole action as failed, with the save error as a line below.
    answerStatus("System", "SaveConfiguration", ErrorUnknown, "flash worn");
    QTest::mouseClick(page->setDomainButton(), Qt::LeftButton);
    ASSERT_EQ(reader.seen().size(), 1);
    const QStringList texts = reader.seen().front();
    EXPECT_TRUE(texts.contains("Failed to set PTP domain. The following error occurred: <br>"));
    // Counts the lines instead of looking for one, so a save error reported twice fails too.
    int saveLines = 0;
    for (const QString &text : texts)
        saveLines += text.startsWith("Save configuration failed with") ? 1 : 0;
    EXPECT_EQ(saveLines, 1) << texts.join('|').toStdString();
}

TEST_F(DateTimePageTest, AddingAServerAddsReloadsThenSaves)
{
    addSystem();
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
    EXPECT_EQ(shownServers(page.get()), (QStringList{"a.pool.ntp.org", "b.pool.ntp.org"}));

    QPointer<NtpAddServerDialog> dialog = openAddDialog(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Add NTP Server");
    typeInto(dialog->serverEdit(), "time.example.net");
    // Changed before the press, because adding makes the page read the list again. The third
    // server shown therefore comes from the controller and not from the typed text.
    answerServers({"a.pool.ntp.org", "b.pool.ntp.org", "time.example.net"});
    const size_t mark = callMark();
    QTest::mouseClick(dialog->findChild<QPushButton *>("add"), Qt::LeftButton);
    // The list is read again once the dialog has finished.
    EXPECT_TRUE(waitUntil([&] { return methods("System", mark).size() >= 3; }, 5000));
    // Adding reloads before it saves, whereas deleting saves before it reloads. The two orders are
    // checked separately and are not interchangeable.
    EXPECT_EQ(methods("System", mark), (Methods{"AddNtpServer", "GetNtpServers", "SaveConfiguration"}));
    EXPECT_EQ(sent<System::AddNtpServerRequest>("System", "AddNtpServer").back().server(), "time.example.net");
    EXPECT_EQ(savedItems(sent<System::SaveConfigurationRequest>("System", "SaveConfiguration")),
              Items{System::CI_NtpServers});
    EXPECT_EQ(shownServers(page.get()).size(), 3);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }, 5000));

    // Cancel sends nothing; an empty name goes out as typed.
    dialog = openAddDialog(page.get());
    QTest::mouseClick(dialog->findChild<QPushButton *>("cancel"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }, 5000));
    // The one call is the earlier add. Counting only after the dialog is gone gives a call made
    // while closing the chance to show up.
    EXPECT_EQ(count("System", "AddNtpServer"), 1);
    dialog = openAddDialog(page.get());
    QTest::mouseClick(dialog->findChild<QPushButton *>("add"), Qt::LeftButton);
    EXPECT_EQ(sent<System::AddNtpServerRequest>("System", "AddNtpServer").back().server(), "");
}

TEST_F(DateTimePageTest, DeletingSavesThenReloadsAlsoWithNothingSelected)
{
    addSystem();
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_FALSE(page->deleteServerButton()->isEnabled());
    clickServer(page.get(), 1);
    ASSERT_TRUE(page->deleteServerButton()->isEnabled());

    // The controller's answer must already lack the server when the press triggers the reload, or
    // the deleted name would come back into the list.
    answerServers({"a.pool.ntp.org"});
    size_t mark = callMark();
    QTest::mouseClick(page->deleteServerButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark), (Methods{"DeleteNtpServer", "SaveConfiguration", "GetNtpServers"}));
    EXPECT_EQ(sent<System::DeleteNtpServerRequest>("System", "DeleteNtpServer").back().server(), "b.pool.ntp.org");
    EXPECT_EQ(shownServers(page.get()), QStringList{"a.pool.ntp.org"});

    // The reload dropped the selection, not the button.
    EXPECT_TRUE(page->deleteServerButton()->isEnabled());
    mark = callMark();
    QTest::mouseClick(page->deleteServerButton(), Qt::LeftButton);
    // With no server selected there is no name to send, so DeleteNtpServer is missing, but the
    // save and the reload still run.
    EXPECT_EQ(methods("System", mark), (Methods{"SaveConfiguration", "GetNtpServers"}));
}

// A server list the controller refused lists no empty server; it is unread,
// says why and offers nothing to delete, until a read succeeds.
TEST_F(DateTimePageTest, ARefusedServerListShowsNoServer)
{
    addSystem();
    // The refusal comes second, after a good reply. The page must drop the server it has already
    // received, not only skip the refused entry.
    std::vector<System::GetNtpServersReply> refused(2);
    refused[0].set_server("a.pool.ntp.org");
    *refused[1].mutable_status() = statusReply(ErrorNotAllowed, "list locked");
    fake.stream(path("System", "GetNtpServers"), refused);
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
    EXPECT_EQ(shownServers(page.get()), QStringList());
    EXPECT_FALSE(page->serverList()->isEnabled());
    EXPECT_EQ(page->serverList()->toolTip(), "Could not be read: list locked");
    // Adding needs no selected server, so it stays possible while the list is unread.
    EXPECT_TRUE(page->addServerButton()->isEnabled());

    answerServers({"a.pool.ntp.org", "b.pool.ntp.org"});
    reshow(page.get());
    EXPECT_EQ(shownServers(page.get()), (QStringList{"a.pool.ntp.org", "b.pool.ntp.org"}));
    EXPECT_TRUE(page->serverList()->isEnabled());
    EXPECT_TRUE(page->serverList()->toolTip().isEmpty());
}

// A refused add, delete or save is reported as what failed; the list shows
// the controller's servers, so a server it would not take or drop is back
// as it was.
TEST_F(DateTimePageTest, RefusedServerChangesAreReported)
{
    addSystem();
    // Each row gives the controller's answer to the change and to the save, then the exact calls
    // and dialog texts expected. A refused add is followed by no save, while a refused delete
    // still is: compare the calls of the first and third rows.
    const struct
    {
        const char *name;
        bool add;
        StatusCode change;
        StatusCode save;
        Methods calls;
        QStringList report;
    } cases[] = {
        {"add refused", true, ErrorNotAllowed, Success, {"AddNtpServer", "GetNtpServers"},
         {"Failed to add NTP server. The following errors occurred: <br>", "NTP Server - refused"}},
        {"add saved refused", true, Success, ErrorNotAllowed, {"AddNtpServer", "GetNtpServers", "SaveConfiguration"},
         {"Failed to add NTP server. The following errors occurred: <br>",
          "Save configuration failed with error: refused"}},
        {"delete refused", false, ErrorNotFound, Success, {"DeleteNtpServer", "SaveConfiguration", "GetNtpServers"},
         {"Failed to delete NTP server. The following errors occurred: <br>", "NTP Server - refused"}},
        {"delete saved refused", false, Success, ErrorNotAllowed,
         {"DeleteNtpServer", "SaveConfiguration", "GetNtpServers"},
         {"Failed to delete NTP server. The following errors occurred: <br>",
          "Save configuration failed with error: refused"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerStatus("System", c.add ? "AddNtpServer" : "DeleteNtpServer", c.change, "refused");
        answerStatus("System", "SaveConfiguration", c.save, "refused");
        // The controller lists the same two servers in all four cases, even where it accepted the
        // change. The final check thus proves that the page shows what it read back and not what
        // it asked for.
        answerServers({"a.pool.ntp.org", "b.pool.ntp.org"});
        auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
        ErrorDialogReader reader;
        // Taken once the page is up, so its first reads stay out of the compared calls.
        const size_t mark = callMark();
        if (c.add) {
            QPointer<NtpAddServerDialog> dialog = openAddDialog(page.get());
            ASSERT_TRUE(dialog);
            typeInto(dialog->serverEdit(), "time.example.net");
            QTest::mouseClick(dialog->findChild<QPushButton *>("add"), Qt::LeftButton);
            // Reported once the dialog has finished and is gone.
            EXPECT_TRUE(waitUntil([&] { return !reader.seen().isEmpty(); }, 5000));
            EXPECT_TRUE(dialog.isNull());
        } else {
            clickServer(page.get(), 1);
            QTest::mouseClick(page->deleteServerButton(), Qt::LeftButton);
        }
        EXPECT_EQ(methods("System", mark), c.calls);
        ASSERT_EQ(reader.seen().size(), 1);
        // Compares the whole dialog, so an extra or repeated line fails as well as a missing one.
        EXPECT_EQ(reader.seen().front(), c.report);
        EXPECT_EQ(shownServers(page.get()), (QStringList{"a.pool.ntp.org", "b.pool.ntp.org"}));
        // Puts the default answers back for both changes, since a case sets only the one it uses.
        // The save answer needs no reset, as each case sets its own.
        answerStatus("System", "AddNtpServer");
        answerStatus("System", "DeleteNtpServer");
    }
}

TEST_F(DateTimePageTest, ObjectCountStaysFlat)
{
    addSystem();
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
    // Clears deletions still pending from the first show, which would otherwise raise the starting
    // count and could hide a leak of the same size.
    flushDeletes();
    const int before = page->findChildren<QObject *>().size();
    for (int i = 0; i < 3; ++i) {
        reshow(page.get());
        QPointer<NtpAddServerDialog> dialog = openAddDialog(page.get());
        ASSERT_TRUE(dialog);
        // Goes through cancel, add, cancel, so both ways of closing the dialog must free it.
        QTest::mouseClick(dialog->findChild<QPushButton *>(i % 2 ? "add" : "cancel"), Qt::LeftButton);
        flushDeletes();
        EXPECT_TRUE(dialog.isNull());
    }
    // Counts descendants at every depth, so anything left behind by a show or a dialog adds up
    // over the three rounds.
    EXPECT_EQ(page->findChildren<QObject *>().size(), before);
}

TEST_F(DateTimePageTest, RolesThatMayNotEdit)
{
    addSystem();
    for (Auth::UserRole role : {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE}) {
        SCOPED_TRACE(role);
        auto page = showAs<DateTimeHardwarePanel>(role);
        ASSERT_TRUE(page->notice());
        EXPECT_EQ(page->notice()->text(), "<b><font color='#FF0000'>You do not have permission to edit or change "
                                          "date and time settings.</font></b>");
        // The editors stay as a disabled display of the clock, while the controls that would
        // change something are hidden.
        EXPECT_FALSE(page->dateEdit()->isEnabled());
        EXPECT_FALSE(page->timeEdit()->isEnabled());
        EXPECT_FALSE(page->setDateTimeButton()->isVisible());
        EXPECT_FALSE(page->setDomainButton()->isVisible());
        EXPECT_FALSE(page->domainSpinBox()->isVisible());
        EXPECT_FALSE(page->addServerButton()->isVisible());
        EXPECT_FALSE(page->deleteServerButton()->isVisible());
        EXPECT_EQ(shownServers(page.get()).size(), 2);
        // The servers can still be read, but clicking one must not enable deletion as it does for
        // the roles that may edit.
        clickServer(page.get(), 0);
        EXPECT_FALSE(page->deleteServerButton()->isEnabled());
    }
    // The counterpart to the loop: a page shown the same way has these controls visible, so their
    // absence above comes from the role and not from a page that never appeared.
    auto factory = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_EQ(factory->notice(), nullptr);
    EXPECT_TRUE(factory->domainSpinBox()->isVisible());
    EXPECT_TRUE(factory->addServerButton()->isEnabled());
}

TEST_F(DateTimePageTest, WithoutTheServiceTheDialogStillOpensAndSendsNothing)
{
    // No service was registered, so showing the page, adding a server and setting the clock must
    // all cope without one.
    auto page = showAs<DateTimeHardwarePanel>(Auth::USER_ROLE_ADMIN);
    QPointer<NtpAddServerDialog> dialog = openAddDialog(page.get());
    ASSERT_TRUE(dialog);
    typeInto(dialog->serverEdit(), "x");
    QTest::mouseClick(dialog->findChild<QPushButton *>("add"), Qt::LeftButton);
    QTest::mouseClick(page->setDateTimeButton(), Qt::LeftButton);
    // No mark is passed, so calls made while the page was being shown would count too.
    EXPECT_TRUE(methods("System").empty());
}

} // namespace
