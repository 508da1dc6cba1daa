#include "formdialogtest.h"

#include "dialogs/frequencybanddialog.h"
#include "services/feedclientservice.h"
#include "state/appdata.h"

#include "nv-feed.pb.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class FrequencyBandDialogTest : public DialogTest
{
protected:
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
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(window))
                delete window;
    }

    static QDoubleSpinBox *spin(QWidget *dialog, const char *name)
    {
        auto *box = dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
        EXPECT_NE(box, nullptr) << name;
        return box;
    }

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
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Save") && button->window() == dialog) {
                save = button;
                break;
            }
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    }

    static QMessageBox *warning()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window))
                if (box->isVisible())
                    return box;
        return nullptr;
    }

    static FrequencyBand newBand()
    {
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
    EXPECT_EQ(callLines("Feed"),
              (QStringList{"AddFrequencyBand feed: F_Feed3 name: \"L-Band\" min: 700 max: 1435.5 detGainAz: -2.25 "
                           "detGainEl: 1 alignmentAngle: 45.5",
                           "SaveConfiguration items: CI_FrequencyBands feed: F_FeedAll"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.band().id, QStringLiteral("b-7"));
}

TEST_F(FrequencyBandDialogTest, ExistingBandIsUpdatedWithItsId)
{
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
    EXPECT_EQ(spin(&dialog, "minFrequency")->value(), 2250.1);
    for (const char *name : {"minFrequency", "maxFrequency", "detectorGainAz"}) {
        spin(&dialog, name)->setFocus();
        QTest::keyClick(spin(&dialog, name), Qt::Key_Tab);
    }
    type(spin(&dialog, "detectorGainEl"), QStringLiteral("3.25"));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("name"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("-Band"));
    save(&dialog);
    EXPECT_EQ(callLines("Feed"),
              (QStringList{"UpdateFrequencyBand id: \"b-2\" name: \"S-Band\" min: 2250.125 "
                           "max: 2290.875 detGainAz: 1.005 detGainEl: 3.25 alignmentAngle: 12.3456",
                           "SaveConfiguration items: CI_FrequencyBands feed: F_FeedAll"}));
}

TEST_F(FrequencyBandDialogTest, OverlapWarnsAndACorrectedSaveAddsAgain)
{
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    script("Feed", "AddFrequencyBand", "status { code: ErrorAlreadyExists }");
    save(&dialog);
    QMessageBox *box = warning();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->text(), QStringLiteral("Failed to add frequency band. Frequency range already exists or "
                                          "overlaps another band!"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(fake.callCount(path("Feed", "SaveConfiguration")), 0);
    QPointer<QMessageBox> guard = box;
    QTest::keyClick(box, Qt::Key_Enter);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    script("Feed", "AddFrequencyBand", "id: \"b-8\"");
    type(spin(&dialog, "maxFrequency"), QStringLiteral("1500"));
    save(&dialog);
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
        ModalCloser closer;
        save(&dialog);
        EXPECT_EQ(closer.texts(), QStringList{"Failed to save frequency band. The following errors occurred: <br>|"
                                              "Save Configuration - Permission Denied!"});
    }
    EXPECT_TRUE(dialog.isVisible());
    scriptStatus("Feed", "UpdateFrequencyBand", ErrorNotInLimits, "Gain out of range");
    {
        ModalCloser closer;
        save(&dialog);
        EXPECT_EQ(closer.texts(), QStringList{"Failed to save frequency band. The following errors occurred: <br>|"
                                              "Frequency Band - Gain out of range"});
    }
    EXPECT_TRUE(dialog.isVisible());
    const QStringList calls = callLines("Feed");
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("AddFrequencyBand ")));
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("UpdateFrequencyBand feed: F_Feed3 id: \"b-7\"")));

    scriptStatus("Feed", "UpdateFrequencyBand", Success);
    scriptStatus("Feed", "SaveConfiguration", Success);
    save(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FrequencyBandDialogTest, NoServiceSendsNothingAndALostConnectionCloses)
{
    appData->serviceManager().toStrongRef()->unregisterService(FeedClientService::serviceId());
    FrequencyBandDialog dialog(appData, newBand());
    dialog.show();
    save(&dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(callLines("Feed").isEmpty());

    QSignalSpy rejected(&dialog, &QDialog::rejected);
    emit appData->channel()->sessionEnded();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}
