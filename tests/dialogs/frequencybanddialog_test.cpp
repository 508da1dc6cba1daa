/*
 * Opens the frequency band dialog against a scripted feed service, works it with simulated keys
 * and clicks, and checks which calls go out, which messages appear and how the dialog ends. The
 * fixture scripts successful answers and connects before a test body runs; a test that needs a
 * refusal scripts it over them before the click. A save is expected as an add or an update
 * followed by SaveConfiguration, and a failure at either step leaves the dialog open for a retry.
 * The helpers find editors by object name and message boxes among the top-level windows, so the
 * tests depend on those names and on no box being left over.
 */
#include "formdialogtest.h"

#include "dialogs/frequencybanddialog.h"
#include "services/feedclientservice.h"
#include "state/appdata.h"
#include "state/frequencybandmodel.h"

#include "nv-feed.pb.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class FrequencyBandDialogTest : public DialogTest
{
protected:
    // The scripted id "b-7" is what a successful add hands back, and it returns in band().id and
    // in the update that a retry sends. EXPECT is used for the connection because gtest's ASSERT
    // macros cannot be used in a constructor.
    FrequencyBandDialogTest()
    {
        addService<FeedClientService>();
        script("Feed", "AddFrequencyBand", "id: \"b-7\"");
        scriptStatus("Feed", "UpdateFrequencyBand", Success);
        scriptStatus("Feed", "SaveConfiguration", Success);
        EXPECT_TRUE(connectAndWait());
    }

    ~FrequencyBandDialogTest() override
    {
        // A box left open here would be found by warning() in the next test. The list is a
        // snapshot, so deleting a box does not disturb the loop.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(window))
                delete window;
    }

    static QDoubleSpinBox *spin(QWidget *dialog, const char *name)
    {
        auto *box = dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
        // ASSERT needs a function returning void, so a missing editor is recorded by name and null
        // goes back to the caller.
        EXPECT_NE(box, nullptr) << name;
        return box;
    }

    // Replaces the content as an operator would. The keys arrive one by one, so the editor can
    // refuse a single one, and Tab moves the focus out, which ends the editing.
    static void type(QAbstractSpinBox *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }

    // The click can run an error dialog's event loop, which deletes earlier
    // error dialogs: nothing of the list is touched after it.
    static void save(QWidget *dialog)
    {
        QPushButton *save = nullptr;
        // The search is recursive and can reach into child windows, so the window check keeps out
        // a Save button that belongs to another dialog.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Save") && button->window() == dialog) {
                save = button;
                break;
            }
        // A failed ASSERT leaves just this helper; the calling test runs on.
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    }

    static QMessageBox *warning()
    {
        // A box that was closed can still exist until its deferred deletion runs, hence the check
        // that it is visible.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window))
                if (box->isVisible())
                    return box;
        return nullptr;
    }

    static FrequencyBand newBand()
    {
        // No id is set, and the dialog opened on such a band adds instead of updating. The numbers
        // keep the defaults of FrequencyBand.
        FrequencyBand band;
        band.feed = F_Feed3;
        return band;
    }
};

} // namespace

TEST_F(FrequencyBandDialogTest, NewBandIsAddedAndStored)
{
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    // Typed keys need the keyboard focus, which an editor gets only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Frequency Band"));
    // 320 x 240 asked; the form's minimum height wins where it needs more.
    EXPECT_EQ(dialog.width(), 320);
    EXPECT_GE(dialog.height(), 240);
    EXPECT_EQ(spin(&dialog, "minFrequency")->value(), 1480.0);
    EXPECT_EQ(spin(&dialog, "maxFrequency")->value(), 1490.0);
    EXPECT_EQ(spin(&dialog, "detectorGainAz")->value(), 1.0);
    EXPECT_EQ(spin(&dialog, "detectorGainEl")->suffix(), QStringLiteral(" \u00B0/V"));
    EXPECT_EQ(spin(&dialog, "alignmentAngle")->value(), 0.0);

    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("name")), QStringLiteral("L-Band"));
    type(spin(&dialog, "minFrequency"), QStringLiteral("7000")); // the last digit is refused
    type(spin(&dialog, "maxFrequency"), QStringLiteral("1435.5")); // below the minimum: sent as it is
    type(spin(&dialog, "detectorGainAz"), QStringLiteral("-2.25"));
    type(spin(&dialog, "alignmentAngle"), QStringLiteral("45.5"));
    save(&dialog);
    // The add carries no id, as the controller assigns it. The configuration is stored second and
    // for all feeds, although the band belongs to one.
    EXPECT_EQ(callLines("Feed"),
              (QStringList{"AddFrequencyBand feed: F_Feed3 name: \"L-Band\" min: 700 max: 1435.5 detGainAz: -2.25 "
                           "detGainEl: 1 alignmentAngle: 45.5",
                           "SaveConfiguration items: CI_FrequencyBands feed: F_FeedAll"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The id is taken over from the reply to the add.
    EXPECT_EQ(dialog.band().id, QStringLiteral("b-7"));
}

TEST_F(FrequencyBandDialogTest, ExistingBandIsUpdatedWithItsId)
{
    // The five numbers all differ, so two fields swapped on the way in or out would show in the
    // expected line.
    FrequencyBand band;
    band.id = QStringLiteral("b-1");
    band.feed = F_Feed2;
    band.name = QStringLiteral("S-Band");
    band.minFrequency = 2200;
    band.maxFrequency = 2300;
    band.detectorGainAz = 3.5;
    band.detectorGainEl = -4.25;
    band.alignmentAngle = -90;
    FrequencyBandDialog dialog(appData, band);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Frequency Band"));
    save(&dialog);
    EXPECT_EQ(callLines("Feed"),
              (QStringList{"UpdateFrequencyBand feed: F_Feed2 id: \"b-1\" name: \"S-Band\" min: 2200 max: 2300 "
                           "detGainAz: 3.5 detGainEl: -4.25 alignmentAngle: -90",
                           "SaveConfiguration items: CI_FrequencyBands feed: F_FeedAll"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compares the whole band, so an update that was saved untouched must leave the id and the
    // feed alone as well.
    EXPECT_EQ(dialog.band(), band);
}

// Values shown rounded go back as they came when the operator changes only
// the name; a typed one goes as typed.
TEST_F(FrequencyBandDialogTest, UntouchedValuesGoBackUnrounded)
{
    FrequencyBand band;
    band.id = QStringLiteral("b-2");
    band.feed = F_Feed1;
    band.name = QStringLiteral("S");
    band.minFrequency = 2250.125;
    band.maxFrequency = 2290.875;
    band.detectorGainAz = 1.005;
    band.detectorGainEl = 2.5;
    band.alignmentAngle = 12.3456;
    FrequencyBandDialog dialog(appData, band);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The editor shows one decimal, so 2250.125 reads 2250.1. The save below must still send
    // 2250.125, not the number shown.
    EXPECT_EQ(spin(&dialog, "minFrequency")->value(), 2250.1);
    // Passing through a field with Tab, without typing, must not count as an edit. The alignment
    // angle is not even visited and has to keep its four decimals too.
    for (const char *name : {"minFrequency", "maxFrequency", "detectorGainAz"}) {
        spin(&dialog, name)->setFocus();
        QTest::keyClick(spin(&dialog, name), Qt::Key_Tab);
    }
    type(spin(&dialog, "detectorGainEl"), QStringLiteral("3.25"));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("name"));
    name->setFocus();
    // The keys are added behind the existing "S", which gives "S-Band".
    QTest::keyClicks(name, QStringLiteral("-Band"));
    save(&dialog);
    // The expected line has no feed part for F_Feed1, while those for F_Feed2 and F_Feed3 in the
    // tests above have one.
    EXPECT_EQ(callLines("Feed"),
              (QStringList{"UpdateFrequencyBand id: \"b-2\" name: \"S-Band\" min: 2250.125 "
                           "max: 2290.875 detGainAz: 1.005 detGainEl: 3.25 alignmentAngle: 12.3456",
                           "SaveConfiguration items: CI_FrequencyBands feed: F_FeedAll"}));
}

// Each number of a band the controller gives as unknown (NaN, infinite,
// beyond any instrument) in turn, the band read through the band list as the
// feed page opens it: the field shows no number and says why; Save after
// renaming the band is refused, saying which field needs a value, and sends
// nothing; typed, the value goes out with the other numbers as given.
TEST_F(FrequencyBandDialogTest, ANumberTheControllerDidNotGiveIsTypedBeforeSave)
{
    namespace Proto = Veltrane::Norvastile::Proto::Feed;
    struct Field
    {
        const char *editor;
        const char *label;
        // Puts the unknown number into a reply that is otherwise complete.
        std::function<void(Proto::GetFrequencyBandsReply &, double)> give;
        const char *typed;
        const char *sent; // the Update line once typed
    };
    // The typed values differ from the given ones, such as 2210.5 against 2200, so the sent line
    // tells the operator's number from the controller's.
    const Field fields[] = {
        {"minFrequency", "Min. Freq.", [](auto &b, double v) { b.set_min(v); }, "2210.5",
         "min: 2210.5 max: 2300 detGainAz: 0.85 detGainEl: 0.95 alignmentAngle: 12.5"},
        {"maxFrequency", "Max. Freq.", [](auto &b, double v) { b.set_max(v); }, "2310.5",
         "min: 2200 max: 2310.5 detGainAz: 0.85 detGainEl: 0.95 alignmentAngle: 12.5"},
        {"detectorGainAz", "Az Detector Gain", [](auto &b, double v) { b.set_detectorgainaz(v); }, "1.25",
         "min: 2200 max: 2300 detGainAz: 1.25 detGainEl: 0.95 alignmentAngle: 12.5"},
        {"detectorGainEl", "El Detector Gain", [](auto &b, double v) { b.set_detectorgainel(v); }, "-1.25",
         "min: 2200 max: 2300 detGainAz: 0.85 detGainEl: -1.25 alignmentAngle: 12.5"},
        {"alignmentAngle", "Alignment Angle", [](auto &b, double v) { b.set_alignmentangle(v); }, "-7.5",
         "min: 2200 max: 2300 detGainAz: 0.85 detGainEl: 0.95 alignmentAngle: -7.5"},
    };
    const std::string update = path("Feed", "UpdateFrequencyBand");
    for (const Field &field : fields) {
        for (const double unknown : {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 1e300}) {
            // Names the round in a failure message, for instance "minFrequency nan"; there are 15
            // rounds, five fields with three values each.
            SCOPED_TRACE(std::string(field.editor) + " " + QString::number(unknown).toStdString());
            Proto::GetFrequencyBandsReply given;
            given.set_feed(F_Feed1);
            given.set_id("b-1");
            given.set_name("S");
            given.set_min(2200);
            given.set_max(2300);
            given.set_detectorgainaz(0.85);
            given.set_detectorgainel(0.95);
            given.set_alignmentangle(12.5);
            // Has to follow the setters above, which would otherwise put the good number back.
            field.give(given, unknown);
            fake.stream(path("Feed", "GetFrequencyBands"), std::vector<Proto::GetFrequencyBandsReply>{given});
            appData->frequencyBandModel()->load();
            // Read straight after load() without waiting. It stays 1 in every round, so loading
            // replaces the earlier row and does not append.
            ASSERT_EQ(appData->frequencyBandModel()->rowCount(), 1);

            FrequencyBandDialog dialog(appData, appData->frequencyBandModel()->frequencyBand(0));
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            QDoubleSpinBox *box = spin(&dialog, field.editor);
            auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("name"));
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("-Band"));
            QPushButton *save = saveWaitingFor(&dialog, box, QLatin1String(field.label));
            ASSERT_NE(save, nullptr);
            // The count runs on over the rounds, so it is compared with its value before the click
            // and not with zero.
            const int before = fake.callCount(update);
            QTest::mouseClick(save, Qt::LeftButton);
            // Return in the name field is a second way to trigger a save and must be held back
            // like the click.
            QTest::keyClick(name, Qt::Key_Return);
            EXPECT_EQ(fake.callCount(update), before);
            EXPECT_TRUE(dialog.isVisible());

            type(box, QString::fromLatin1(field.typed));
            ASSERT_TRUE(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
            ASSERT_EQ(fake.callCount(update), before + 1);
            EXPECT_EQ(oneLine(fake.lastRequest<Proto::UpdateFrequencyBandRequest>(update)),
                      QStringLiteral("id: \"b-1\" name: \"S-Band\" ") + QLatin1String(field.sent));
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST_F(FrequencyBandDialogTest, OverlapWarnsAndACorrectedSaveAddsAgain)
{
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    script("Feed", "AddFrequencyBand", "status { code: ErrorAlreadyExists }");
    save(&dialog);
    // The warning does not block: the click has returned while the box is still open, so no
    // ModalCloser is needed here.
    QMessageBox *box = warning();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->text(), QStringLiteral("Failed to add frequency band. Frequency range already exists or "
                                          "overlaps another band!"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // Without a parent the box is a window of its own, which is why warning() looks through the
    // top-level widgets.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
    // A refused add ends the save before anything is stored.
    EXPECT_EQ(fake.callCount(path("Feed", "SaveConfiguration")), 0);
    QPointer<QMessageBox> guard = box;
    QTest::keyClick(box, Qt::Key_Enter);
    // Closing the box merely schedules its deletion. No event loop runs here to carry that out, so
    // the deferred deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    script("Feed", "AddFrequencyBand", "id: \"b-8\"");
    type(spin(&dialog, "maxFrequency"), QStringLiteral("1500"));
    save(&dialog);
    // The refused add and this one: the refusal gave no id, so the second save adds again.
    EXPECT_EQ(fake.callCount(path("Feed", "AddFrequencyBand")), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FrequencyBandDialogTest, ARefusedSaveIsShownAndARetryUpdatesTheAddedBand)
{
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    // Added, but not stored: the retry must not add it a second time.
    scriptStatus("Feed", "SaveConfiguration", ErrorPermissionDenied);
    {
        // Must exist before the click, because the error dialog runs its own event loop and the
        // click returns once it is closed.
        ModalCloser closer;
        save(&dialog);
        EXPECT_EQ(closer.texts(), QStringList{"Failed to save frequency band. The following errors occurred: <br>|"
                                              "Save Configuration - Permission Denied!"});
    }
    EXPECT_TRUE(dialog.isVisible());
    // With a description the operator reads that text; the refusal above had none and showed the
    // general text for its code.
    scriptStatus("Feed", "UpdateFrequencyBand", ErrorNotInLimits, "Gain out of range");
    {
        ModalCloser closer;
        save(&dialog);
        EXPECT_EQ(closer.texts(), QStringList{"Failed to save frequency band. The following errors occurred: <br>|"
                                              "Frequency Band - Gain out of range"});
    }
    EXPECT_TRUE(dialog.isVisible());
    const QStringList calls = callLines("Feed");
    // Add, SaveConfiguration and Update: the refused update is not followed by another
    // SaveConfiguration.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("AddFrequencyBand ")));
    // The id from the first add was kept although that save failed as a whole.
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("UpdateFrequencyBand feed: F_Feed3 id: \"b-7\"")));

    scriptStatus("Feed", "UpdateFrequencyBand", Success);
    scriptStatus("Feed", "SaveConfiguration", Success);
    save(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FrequencyBandDialogTest, NoServiceSendsNothingAndALostConnectionCloses)
{
    // Removed after connecting, so the session is up and just the service is missing when Save is
    // pressed.
    appData->serviceManager().toStrongRef()->unregisterService(FeedClientService::serviceId());
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    save(&dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(callLines("Feed").isEmpty());

    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The signal is emitted by hand in place of a real disconnect, so the dialog's reaction can be
    // checked at once.
    emit appData->channel()->sessionEnded();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}
