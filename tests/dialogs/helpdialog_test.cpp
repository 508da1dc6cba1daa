// The help dialog: versions, the user manual, and a firmware upload of the
// image the operator picked, against the fake controller.

#include "dialogtest.h"

#include "dialogs/helpdialog.h"
#include "dialogs/pooltask.h"
#include "resources/clientversion.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "support/clienttest.h"
#include "widgets/errordialog.h"

#include "nv-system.pb.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;
using State = System::UpdateFirmwareReply;

namespace {

// The two method paths serve both for scripting the fake's answers and for looking up the calls it
// received.
const std::string versionPath = ClientTest::path("System", "GetVersion");
const std::string firmwarePath = ClientTest::path("System", "UpdateFirmware");

// Matches the exact text and returns the first hit, or null if no button carries it.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The candidate is a plain int so that a test can pass a number outside the known kinds, such as
// 9.
Version version(int major, int minor, int patch, const std::string &commit, int candidate,
                int number)
{
    Version v;
    v.set_imajor(major);
    v.set_iminor(minor);
    v.set_ipatch(patch);
    v.set_commit(commit);
    v.set_candidate(static_cast<VersionCandidate>(candidate));
    v.set_candidatenumber(number);
    return v;
}

// A reply reports on two levels: the state with its line of text, and a status that can carry a
// refusal. By default the status is Success without a description.
System::UpdateFirmwareReply firmwareReply(State::State state, const std::string &text,
                                          StatusCode code = Success,
                                          const std::string &description = {})
{
    System::UpdateFirmwareReply reply;
    reply.set_state(state);
    reply.set_taskstatus(text);
    reply.mutable_status()->set_code(code);
    reply.mutable_status()->set_description(description);
    return reply;
}

// Filled with a single letter, so that the images of one test can be told apart by content.
QByteArray image(int size, char fill)
{
    return QByteArray(size, fill);
}

class HelpDialogTest : public ClientTest
{
protected:
    // The version reply has to be scripted before the dialog is created, because the dialog reads
    // the version while it is constructed. The commit holds markup on purpose, for the test that
    // it is shown as plain text.
    HelpDialogTest()
    {
        system = addService<SystemClientService>();
        System::GetVersionReply reply;
        *reply.mutable_version() = version(1, 2, 3, "<b>abc</b>", VC_Beta, 2);
        fake.reply(versionPath, reply);
        EXPECT_TRUE(connectAndWait());
        dialog = new HelpDialog(appData);
        dialog->show();
        firmware = dialog->findChild<QLineEdit *>("firmwareImage");
        status = dialog->findChild<QPlainTextEdit *>("firmwareStatus");
        bar = dialog->findChild<QProgressBar *>();
        // Connected after construction, so barValues holds changes made from here on. The signal
        // fires when the value changes, so a repeated value leaves no entry.
        QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) { barValues << value; });
    }

    // Outstanding work is settled before the dialog goes. The pointer may be null here, after a
    // test that deleted the dialog itself, and deleting null does nothing.
    ~HelpDialogTest() override
    {
        EXPECT_TRUE(settle());
        delete dialog;
    }

    QString writeImage(const QString &name, const QByteArray &data)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The file object is closed on leaving the function, so the data is on disk when the
        // caller gets the path. Writing the same name again replaces the earlier image.
        return path;
    }

    // Sets the answer for the file question first, then presses Browse. An empty path stands for a
    // cancelled question.
    void pick(const QString &path)
    {
        answers.file = path;
        QTest::mouseClick(button(dialog, "Browse"), Qt::LeftButton);
    }

    // Joins the data of the chunks the fake received. Compared with the picked image, the result
    // shows a chunk that was lost, sent twice or taken from another file.
    QByteArray uploaded() const
    {
        QByteArray data;
        for (const auto &chunk : fake.requests<System::UpdateFirmwareRequest>(firmwarePath))
            data += QByteArray::fromStdString(chunk.data());
        return data;
    }

    // The buttons Close, Browse, Update: "1" enabled, "0" not.
    QString buttons() const
    {
        // In these tests "110" is idle without an image, "111" idle with one picked, and "000" an
        // upload under way.
        QString state;
        for (const char *text : {"Close", "Browse", "Update"})
            state += button(dialog, text)->isEnabled() ? '1' : '0';
        return state;
    }

    // Answers the file question in place of the desktop, and records the questions asked and the
    // addresses to be opened.
    DesktopAnswers answers;
    QTemporaryDir dir;
    QSharedPointer<SystemClientService> system;
    // Owned by the fixture. The three widget pointers below point into this dialog and are valid
    // no longer than it is.
    HelpDialog *dialog = nullptr;
    QLineEdit *firmware = nullptr;
    QPlainTextEdit *status = nullptr;
    QProgressBar *bar = nullptr;
    QVector<int> barValues;
};

} // namespace

// Needs no connection, so it does without the fixture.
TEST(HelpDialogVersion, Texts)
{
    // The text is major.minor.patch-commit, then the kind and its number. A release drops both,
    // even with number 3; the unknown kind 9 has no name, so just "-5" follows. An empty Version
    // gives "0.0.0- DEVELOPMENT-0": the dash stays without a commit, and the zero kind is
    // development.
    const struct
    {
        Version version;
        QString text;
    } cases[] = {
        {version(2, 1, 0, "4f2a9c1", VC_Beta, 3), "2.1.0-4f2a9c1 BETA-3"},
        {version(2, 1, 0, "4f2a9c1", VC_Release, 3), "2.1.0-4f2a9c1"},
        {version(2, 1, 0, "4f2a9c1", VC_Development, 0), "2.1.0-4f2a9c1 DEVELOPMENT-0"},
        {version(3, 0, 12, "e", VC_Alpha, 1), "3.0.12-e ALPHA-1"},
        {version(3, 0, 12, "e", VC_ReleaseCandidate, 2), "3.0.12-e RC-2"},
        {version(3, 0, 12, "e", 9, 5), "3.0.12-e-5"},
        {Version(), "0.0.0- DEVELOPMENT-0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HelpDialog::versionText(c.version), c.text);
    // Pins the client's version number, so this line has to change together with it.
    EXPECT_TRUE(ClientVersion::text().startsWith("1.3.2-"));
    EXPECT_FALSE(ClientVersion::buildId().isEmpty());
}

TEST_F(HelpDialogTest, ShowsTheVersionsAsPlainText)
{
    EXPECT_EQ(dialog->windowTitle(), "Help");
    QTabWidget *tabs = dialog->findChild<QTabWidget *>();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Contact");
    EXPECT_EQ(tabs->tabText(1), "Version");
    EXPECT_EQ(tabs->tabText(2), "Firmware Update");
    QLabel *server = dialog->findChild<QLabel *>("serverVersion");
    // The tags must appear as typed. A label left to detect the format itself would take this text
    // for rich text and show a bold "abc".
    EXPECT_EQ(server->text(), "1.2.3-<b>abc</b> BETA-2");
    EXPECT_EQ(server->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->findChild<QLabel *>("clientVersion")->text(), ClientVersion::text());
}

TEST_F(HelpDialogTest, ARefusedVersionReadShowsNoServerVersion)
{
    // The refusal comes with a version filled in, to prove that the status decides and that
    // "9.9.9-stale" is not shown.
    System::GetVersionReply reply;
    *reply.mutable_version() = version(9, 9, 9, "stale", VC_Beta, 2);
    *reply.mutable_status() = statusReply(ErrorNotAllowed, "busy");
    fake.reply(versionPath, reply);
    // The fixture's dialog has already read its version, so the refusal needs a new one.
    HelpDialog refused(appData);
    QLabel *server = refused.findChild<QLabel *>("serverVersion");
    // A dash takes the place of the version, and the reason goes into the tooltip.
    EXPECT_EQ(server->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(server->toolTip(), QStringLiteral("Could not be read: busy"));

    // Read again by the next dialog once the controller answers.
    *reply.mutable_status() = statusReply(Success);
    fake.reply(versionPath, reply);
    HelpDialog answered(appData);
    server = answered.findChild<QLabel *>("serverVersion");
    // The same version as in the refused reply; only the status has changed.
    EXPECT_EQ(server->text(), QStringLiteral("9.9.9-stale BETA-2"));
    EXPECT_TRUE(server->toolTip().isEmpty());
}

TEST_F(HelpDialogTest, OpensTheUserManualBesideTheProgram)
{
    // The slot is called by its name as a string, so renaming it is not caught by the compiler but
    // makes this call return false.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "openUserManual"));
    ASSERT_EQ(answers.urls.size(), 1);
    // The manual is looked for beside the executable, not in the working directory. The test
    // checks the address handed over, not that the file exists.
    EXPECT_EQ(answers.urls[0], QUrl::fromLocalFile(QCoreApplication::applicationDirPath()
                                                   + "/vtn_antenna_acu_software_manual.pdf"));
    EXPECT_TRUE(answers.urls[0].isLocalFile());
}

TEST_F(HelpDialogTest, BrowseFillsTheImageAndACancelKeepsIt)
{
    // Nothing is picked yet, so Update is off.
    EXPECT_EQ(buttons(), "110");
    const QString path = writeImage("nvcu.img", image(10, 'a'));
    pick(path);
    // One question with its title, start folder and filter, as DesktopAnswers recorded them.
    EXPECT_EQ(answers.fileQuestions,
              QStringList({"Firmware Image @ "
                           + QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           + " | Firmware Image (*.img)"}));
    EXPECT_EQ(firmware->text(), path);
    // The path comes from Browse and cannot be typed.
    EXPECT_TRUE(firmware->isReadOnly());
    EXPECT_EQ(buttons(), "111");
    // The cancel: the image picked before stays and Update remains enabled.
    pick(QString());
    EXPECT_EQ(firmware->text(), path);
    EXPECT_EQ(buttons(), "111");
}

TEST_F(HelpDialogTest, UploadsThePickedImageAndShowsTheControllersLines)
{
    // The fake keeps the handler beyond this block, so the counter is shared with it and not
    // captured by reference; it is atomic because requests are served outside the test's own flow.
    auto received = std::make_shared<std::atomic<int>>(0);
    fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
        firmwarePath,
        [received](const System::UpdateFirmwareRequest &, std::vector<System::UpdateFirmwareReply> *replies)
            -> std::optional<grpc::Status> {
            // The image of 40000 bytes goes out in three chunks, 16384, 16384 and 7232 bytes, so
            // each case answers one. Returning nullopt keeps the call open for the next chunk, and
            // a status ends it.
            switch (++*received) {
            case 1: // not a download state: the bar stays
                replies->push_back(firmwareReply(State::VerifyFirmware, "<b>checking</b> header"));
                return std::nullopt;
            case 2:
                // An empty text must not add an empty line to the status field.
                replies->push_back(firmwareReply(State::DownloadFirmware, ""));
                return std::nullopt;
            default:
                replies->push_back(firmwareReply(State::DownloadFirmware, "all received"));
                replies->push_back(firmwareReply(State::UpdateFirmware, "installing"));
                replies->push_back(firmwareReply(State::UpdateFinished, "Update finished"));
                return grpc::Status::OK;
            }
        });
    const QByteArray picked = image(40000, 'p');
    pick(writeImage("nvcu.img", picked));
    // Whatever the field says, the picked image goes.
    firmware->setText(writeImage("other.img", image(5, 'o')));
    // Old text, to show that a new upload starts with an empty field.
    status->setPlainText("left from before");

    QTest::mouseClick(button(dialog, "Update"), Qt::LeftButton);
    // Checked without waiting: the click itself has to lock the buttons, Close included, before
    // the upload runs on.
    EXPECT_EQ(buttons(), "000");
    EXPECT_TRUE(status->toPlainText().isEmpty());
    ASSERT_TRUE(settle());

    EXPECT_EQ(uploaded(), picked);
    // The bar counts chunks, not bytes: 2 of 3 gives 66, where 32768 of 40000 bytes would give 81.
    // There is no 33, because the first reply was not in the download state.
    EXPECT_EQ(barValues, (QVector<int>{66, 100}));
    EXPECT_EQ(status->toPlainText(),
              "<b>checking</b> header\nall received\ninstalling\nUpdate finished");
    // The finished upload gives up the picked image, so another update needs a new pick.
    EXPECT_EQ(buttons(), "110");
    EXPECT_TRUE(firmware->text().isEmpty());
}

TEST_F(HelpDialogTest, FailuresEndWithAnErrorLineAndIdle)
{
    // The transport's failure comes before the image is all sent: one
    // after it is of unknown outcome (below).
    const struct
    {
        const char *name;
        std::function<void()> script;
        bool removeImage;
        QString lastLine;
        // One short chunk unless a case asks for more. The transport case takes three chunks, so
        // that its failure on the first comes while some of the image is still unsent.
        int size = 10;
    } cases[] = {
        {"transport",
         [&] {
             fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
                 firmwarePath,
                 [](const System::UpdateFirmwareRequest &, std::vector<System::UpdateFirmwareReply> *replies)
                     -> std::optional<grpc::Status> {
                     replies->push_back(firmwareReply(State::DownloadFirmware, "Received 10 bytes"));
                     return grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost");
                 });
         },
         false, "Error: link lost", 2 * 16384 + 10},
        {"controller says failed",
         [&] {
             fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
                 firmwarePath,
                 [](const System::UpdateFirmwareRequest &, std::vector<System::UpdateFirmwareReply> *replies)
                     -> std::optional<grpc::Status> {
                     // The call itself ends with OK here; the failure stands in the reply. Its
                     // description becomes the error line, angle brackets unchanged.
                     replies->push_back(firmwareReply(State::UpdateFailed, "Verify failed",
                                                      ErrorInvalidArg, "Bad <signature>"));
                     return grpc::Status::OK;
                 });
         },
         false,
         "Error: Bad <signature>"},
        {"permission",
         [&] {
             // The call is refused on opening, before any reply. The operator reads the general
             // permission text and not the detail "role".
             fake.streamOnOpen(firmwarePath, std::vector<System::UpdateFirmwareReply>{},
                               grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"));
         },
         false,
         "Error: Permission Denied!"},
        {"image gone", [] {}, true, "Error: File %1 not found!"},
    };
    // The cases share one dialog, so each later one also shows that an update can be started again
    // after a failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        const QString path = writeImage("nvcu.img", image(c.size, 'i'));
        pick(path);
        // Removed between the pick and the update, so the dialog holds a path that no longer leads
        // to a file.
        if (c.removeImage)
            QFile::remove(path);
        QTest::mouseClick(button(dialog, "Update"), Qt::LeftButton);
        ASSERT_TRUE(settle());
        // The lines before the error differ from case to case, so just the last one is compared.
        const QStringList lines = status->toPlainText().split('\n');
        // The path lies in a temporary folder known at run time, so it is filled in for "%1" here.
        EXPECT_EQ(lines.last(), c.lastLine.contains("%1") ? c.lastLine.arg(path) : c.lastLine);
        EXPECT_EQ(buttons(), "110");
        EXPECT_TRUE(firmware->text().isEmpty());
    }
}

TEST_F(HelpDialogTest, AnUploadStopsAtTheFirstFailure)
{
    // Five chunks; the controller answers the first and then fails.
    const struct
    {
        const char *name;
        // Without a status the fake leaves the call open after its refusal, and the dialog has to
        // end it.
        std::optional<grpc::Status> end;
        StatusCode code;
        int chunksSent; // -1: not known (the second may be on its way)
        QString error;
    } cases[] = {
        {"ends with an error", grpc::Status(grpc::StatusCode::INTERNAL, "flash worn out"), Success, -1,
         "Error: flash worn out"},
        {"refuses and stays open", std::nullopt, ErrorNotSupported, 1, "Error: Not this image"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
            firmwarePath,
            [c](const System::UpdateFirmwareRequest &, std::vector<System::UpdateFirmwareReply> *replies)
                -> std::optional<grpc::Status> {
                // A refusal travels in the status of an otherwise normal download reply, whose own
                // text is still shown before the error line.
                replies->push_back(firmwareReply(State::DownloadFirmware, "Received 16384 bytes", c.code,
                                                 c.code == Success ? "" : "Not this image"));
                return c.end;
            });
        // The bar still stands at 20 after the first case; without the reset the second would pass
        // its check even if the bar never moved.
        bar->setValue(0);
        pick(writeImage("five.img", image(5 * 16384, 'f')));
        QTest::mouseClick(button(dialog, "Update"), Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(status->toPlainText().split('\n'), QStringList({"Received 16384 bytes", c.error}));
        // One chunk of five was answered, which is 20 percent.
        EXPECT_EQ(bar->value(), 20);
        // In the second case the fake does not close the call, so reaching zero open streams
        // proves that the dialog did.
        EXPECT_TRUE(fake.waitForOpenStreams(firmwarePath, 0));
        if (c.chunksSent >= 0) {
            // A single chunk, because the next one is not sent until the answer to the one before
            // it has been accepted.
            EXPECT_EQ(int(fake.lastCall(firmwarePath)->requests.size()), c.chunksSent);
        }
        EXPECT_EQ(buttons(), "110");
    }
}

// The update belongs to the session: when that ends, the call is cancelled
// and the window closes with the session. Cut off before the whole image
// went out, the update failed, and a report says why; once the image is out,
// the controller may install it all the same: the operator is told that the
// outcome is not known and how to learn it, not that it failed.
TEST_F(HelpDialogTest, TheSessionsEndCancelsTheUpdateAndSaysWhatBecameOfIt)
{
    const struct
    {
        const char *name;
        int chunks; // of the image, the last one short
        bool outcomeUnknown;
    } cases[] = {
        {"image not all sent", 3, false},
        {"image all sent", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the fixture's dialog and ends its session, so the next has to
        // connect again and open its own. Of the widget pointers only status is renewed: firmware
        // and bar must not be used in this test.
        if (!dialog) {
            ASSERT_TRUE(connectAndWait());
            dialog = new HelpDialog(appData);
            dialog->show();
            status = dialog->findChild<QPlainTextEdit *>("firmwareStatus");
        }
        // The first chunk is answered; nothing after it ever is.
        fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
            firmwarePath,
            [](const System::UpdateFirmwareRequest &request, std::vector<System::UpdateFirmwareReply> *replies)
                -> std::optional<grpc::Status> {
                // Chunks are numbered from 0.
                if (request.number() == 0)
                    replies->push_back(firmwareReply(State::DownloadFirmware, "received"));
                return std::nullopt;
            });
        // Three chunks give 2 * 16384 + 100 = 32868 bytes, and one chunk gives 100.
        pick(writeImage("nvcu.img", image((c.chunks - 1) * 16384 + 100, 'u')));
        QTest::mouseClick(button(dialog, "Update"), Qt::LeftButton);
        ASSERT_TRUE(fake.waitForOpenStreams(firmwarePath, 1));
        // Once the line is shown, the dialog has handled the first answer, so the session does not
        // end before the upload is under way.
        ASSERT_TRUE(waitUntil([&] { return status->toPlainText() == QStringLiteral("received"); }));
        const int chunksSent = int(fake.lastCall(firmwarePath)->requests.size());

        appData->channel()->disconnectFromHost();
        // The fake never ends this call, so the stream closes because the session's end cancelled
        // it.
        EXPECT_TRUE(fake.waitForOpenStreams(firmwarePath, 0));
        ASSERT_TRUE(settle());
        EXPECT_FALSE(dialog->isVisible());
        // Of three chunks two went out: the first was answered, the second waits for an answer and
        // holds back the third. A single chunk is the whole image.
        EXPECT_EQ(chunksSent, c.outcomeUnknown ? c.chunks : 2);
        const QList<ErrorDialog *> reports = visibleWindows<ErrorDialog>();
        QList<QMessageBox *> notes;
        for (QMessageBox *box : visibleWindows<QMessageBox>()) {
            // Picked by object name, so that another message box is not taken for the note.
            if (box->objectName() == QLatin1String("firmwareOutcomeUnknown"))
                notes << box;
        }
        if (c.outcomeUnknown) {
            EXPECT_TRUE(reports.isEmpty());
            ASSERT_EQ(notes.size(), 1);
            EXPECT_EQ(notes[0]->text(),
                      HelpDialog::unknownOutcomeText(QString::fromStdString(fake.address()), sessionEndedText()));
            // The comparison above uses the dialog's own text function and would not notice if the
            // advice were dropped from it, so the advice is checked separately.
            EXPECT_TRUE(notes[0]->text().contains(QStringLiteral("check its version")));
            // Removed, as is the report in the other branch, so that the next case counts its own
            // windows.
            delete notes[0];
        } else {
            EXPECT_TRUE(notes.isEmpty());
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(
                reports[0]->findChild<QLabel *>("header")->text().startsWith("Failed to update the firmware"));
            EXPECT_TRUE(reports[0]->findChild<QLabel *>("message")->text().contains(sessionEndedText()));
            delete reports[0];
        }
        delete dialog;
        // Tells the next round to build a new dialog, and keeps the destructor from deleting this
        // one twice.
        dialog = nullptr;
    }
}

// The whole image sent, and then the link drops before the controller
// says how the update went: the outcome is not known, and the operator is
// told how to learn it; nothing says the update failed.
TEST_F(HelpDialogTest, AnImageAllSentWhoseLinkThenDropsIsOfUnknownOutcome)
{
    fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
        firmwarePath,
        [](const System::UpdateFirmwareRequest &, std::vector<System::UpdateFirmwareReply> *replies)
            -> std::optional<grpc::Status> {
            // Every chunk is acknowledged but the call is never finished, so the final word on the
            // update stays out.
            replies->push_back(firmwareReply(State::DownloadFirmware, "received"));
            return std::nullopt;
        });
    pick(writeImage("nvcu.img", image(2 * 16384, 'u')));
    QTest::mouseClick(button(dialog, "Update"), Qt::LeftButton);
    // The image fills exactly two chunks, so the second line means that the last one has been
    // received and acknowledged.
    ASSERT_TRUE(waitUntil([&] { return status->toPlainText() == QStringLiteral("received\nreceived"); }));

    // The server goes away while the client has not asked to disconnect, unlike in the test above.
    fake.stop();
    // Becomes null by itself if the box is deleted, so the wait below cannot end on a stale
    // pointer.
    QPointer<QMessageBox> note;
    ASSERT_TRUE(waitUntil([&] {
        for (QMessageBox *box : visibleWindows<QMessageBox>()) {
            if (box->objectName() == QLatin1String("firmwareOutcomeUnknown"))
                note = box;
        }
        return note != nullptr;
    }));
    EXPECT_TRUE(note->text().contains(QStringLiteral("check its version"))) << note->text().toStdString();
    // The status field carries the same advice as the note, without the "Error" line that a failed
    // update ends with.
    EXPECT_TRUE(status->toPlainText().contains(QStringLiteral("check its version")));
    EXPECT_FALSE(status->toPlainText().contains(QStringLiteral("Error")));
    // Settled first, so that an error dialog arriving late would still be seen by the next check.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(visibleWindows<ErrorDialog>().isEmpty());
    delete note.data();
}

TEST_F(HelpDialogTest, ClosesWhenTheChannelDisconnects)
{
    QSignalSpy rejected(dialog, &QDialog::rejected);
    appData->channel()->disconnectFromHost();
    // The disconnect takes effect through the event loop, so the signal is waited for.
    ASSERT_TRUE(waitUntil([&] { return rejected.count() == 1; }));
    EXPECT_FALSE(dialog->isVisible());
}

// Enter in the image field, with an image picked, neither browses again nor
// updates the firmware nor closes the dialog.
TEST_F(HelpDialogTest, EnterInTheImageFieldPressesNoButton)
{
    pick(writeImage("nvcu.img", image(10, 'a')));
    // Update must be enabled, or Enter could not have pressed it and the test would prove nothing.
    ASSERT_EQ(buttons(), "111");
    // The image field lies on the third tab, and a field on a hidden tab cannot take the focus.
    dialog->findChild<QTabWidget *>()->setCurrentIndex(2);
    firmware->setFocus();
    QTest::keyClick(firmware, Qt::Key_Return);
    // Enter on the keypad is a key of its own and is tried besides Return.
    QTest::keyClick(firmware, Qt::Key_Enter, Qt::KeypadModifier);
    // The one question comes from pick() above; a second would mean that Enter had pressed Browse.
    EXPECT_EQ(answers.fileQuestions.size(), 1);
    // Gives an upload started by mistake time to reach the fake before its calls are counted.
    EXPECT_TRUE(settle());
    EXPECT_EQ(fake.callCount(firmwarePath), 0);
    EXPECT_TRUE(dialog->isVisible());
}
