/*
 * Drives the dialog that adds or edits a designate through its widgets, as a user would, and
 * checks the request that reaches a fake controller. The tests share one course: set up the fake's
 * reply, open the dialog on nothing (Create) or on a designate (Update), change fields, press Save
 * or Enter, then compare the recorded request with expected protobuf text. The `fake` and
 * `appData` members come from the base fixture, so a loop over cases must either reset the fake or
 * count calls from a starting value. Replies have to be scripted before Save, since the results
 * are checked right after the click with no wait.
 */
#include "formdialogtest.h"

#include "dialogs/designatedialog.h"
#include "services/designateclientservice.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "state/statusmodel.h"
#include "support/windows.h"

#include "nv-designate.pb.h"
#include "nv-status.pb.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Designate;

namespace {

// Builds a message from protobuf text format, so cases can be written as strings. It uses EXPECT
// because GoogleTest's ASSERT macros need a function returning void; after a parse failure the
// test runs on with whatever was read.
Proto::Designate designate(const std::string &text)
{
    Proto::Designate d;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &d)) << text;
    return d;
}

// GoogleTest builds a new fixture for each test, so each one starts with the service registered,
// both replies scripted and the connection up. Tests that reset the fake script the reply they
// need again afterwards.
class DesignateDialogTest : public DialogTest
{
protected:
    DesignateDialogTest()
    {
        addService<DesignateClientService>();
        script("Designate", "Create", "designate { guid: \"g-new\" }");
        scriptStatus("Designate", "Update", Success);
        EXPECT_TRUE(connectAndWait());
    }

    // Finds a descendant widget by object name and type. The spin box default lets coordinate
    // fields be fetched without a template argument. A missing widget records a failure and still
    // returns null, which callers use unchecked.
    template <class T = QDoubleSpinBox>
    static T *child(QWidget *dialog, const char *name)
    {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Clicks the first button whose text matches exactly. A real mouse event is sent rather than a
    // call to the slot, so a disabled button does not react. A missing button fails the test
    // without stopping it.
    static void clickButton(QWidget *dialog, const QString &text)
    {
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // Lists the coordinate boxes on screen in a fixed order, so one string comparison covers both
    // the shown and the hidden ones. The dialog must be shown first, because isVisible() is false
    // for children of a hidden window.
    static QString visibleRows(QWidget *dialog)
    {
        QStringList rows;
        for (const char *name : {"azimuth", "elevation", "latitude", "longitude", "altitude", "x", "y", "z"})
            if (child(dialog, name)->isVisible())
                rows << QString::fromLatin1(name);
        return rows.join(QLatin1Char(' '));
    }

    // Index 0 is azimuth and elevation, 1 is latitude, longitude and altitude, 2 is x, y and z.
    static void choose(QWidget *dialog, int kindIndex)
    {
        child<QComboBox>(dialog, "type")->setCurrentIndex(kindIndex);
    }

    // The one request sent, as text ("Create ..." or "Update ...").
    QString sent() const
    {
        const QStringList lines = callLines("Designate");
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        // value(0) gives an empty string when nothing was sent, so the caller's comparison fails
        // instead of reading past the list.
        return lines.value(0);
    }
};

} // namespace

TEST_F(DesignateDialogTest, NewDesignateByEachKind)
{
    struct Case
    {
        int kind;
        QString rows;
        // Whether the "Use Current Position" button is expected on screen, which holds just for
        // azimuth and elevation.
        bool useCurrentPosition;
        std::function<void(QWidget *)> fill;
        QString request;
    };
    const Case cases[] = {
        {0, "azimuth elevation", true,
         [](QWidget *d) {
             child(d, "azimuth")->setValue(-123.456);
             child(d, "elevation")->setValue(45.5);
         },
         "Create name: \"Target\" hcs { az: -123.456 el: 45.5 }"},
        {1, "latitude longitude altitude", false,
         [](QWidget *d) {
             child(d, "latitude")->setValue(-33.123456);
             child(d, "longitude")->setValue(151.25);
             child(d, "altitude")->setValue(1200.5);
         },
         "Create name: \"Target\" gps { lat: -33.123456 lon: 151.25 alt: 1200.5 }"},
        {2, "x y z", false,
         [](QWidget *d) {
             // setValue() clamps to the box's range instead of failing, so -4000000 is held as
             // -1000000, while 999999.999 still fits with its three decimals.
             child(d, "x")->setValue(-4000000);
             child(d, "y")->setValue(250.125);
             child(d, "z")->setValue(999999.999);
         },
         // The editors stop at a million metres.
         "Create name: \"Target\" ecef { x: -1000000 y: 250.125 z: 999999.999 }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The cases share one fake; without the reset, sent() would find the earlier cases' calls
        // as well and fail its count of one.
        fake.reset();
        script("Designate", "Create", "designate { guid: \"g-new\" }");
        DesignateDialog dialog(appData);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Designate"));
        choose(&dialog, c.kind);
        EXPECT_EQ(visibleRows(&dialog), c.rows);
        // Starts as false so that a button missing altogether counts as not shown.
        bool buttonShown = false;
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Use Current Position"))
                buttonShown = b->isVisible();
        EXPECT_EQ(buttonShown, c.useCurrentPosition);
        QTest::keyClicks(child<QLineEdit>(&dialog, "name"), QStringLiteral("Target"));
        c.fill(&dialog);
        // The spy must exist before the click to catch the signal. A count of exactly one shows
        // that Save closes the dialog once, not twice.
        QSignalSpy finished(&dialog, &QDialog::finished);
        clickButton(&dialog, QStringLiteral("Save"));
        EXPECT_EQ(sent(), c.request);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Opening the dialog on a stored designate makes Save send an Update with the same guid. Fields
// without a box, such as desc, look and range, have to survive the round trip.
TEST_F(DesignateDialogTest, EditingKeepsWhatTheDialogDoesNotShow)
{
    struct Case
    {
        const char *name;
        std::string stored;
        int newKind; // -1: keep the shown kind
        QString rows;
        QString request;
    };
    // Zeros and empty strings are left out of the request text, but a message that is set still
    // prints. So g3, moved to ECEF with nothing typed, gives `ecef { }` and loses its hcs with the
    // range of 5000, and g4, with no coordinates at all, opens as azimuth and elevation and gives
    // `hcs { }`.
    const Case cases[] = {
        {"GPS saved unchanged",
         "guid: \"g1\" name: \"Hill\" desc: \"north\" gps { lat: 12.345678 lon: -98.765432 alt: 321.5 }", -1,
         "latitude longitude altitude",
         "Update guid: \"g1\" name: \"Hill\" desc: \"north\" gps { lat: 12.345678 lon: -98.765432 alt: 321.5 }"},
        {"Az/El keeps its range",
         "guid: \"g2\" name: \"Mast\" look { az: 1 el: 2 } hcs { az: 10 el: 20 range: 5000 }", -1,
         "azimuth elevation",
         "Update guid: \"g2\" name: \"Mast\" look { az: 1 el: 2 } hcs { az: 10 el: 20 range: 5000 }"},
        {"Az/El saved as ECEF drops it", "guid: \"g3\" name: \"Mast\" hcs { az: 10 el: 20 range: 5000 }", 2,
         "azimuth elevation", "Update guid: \"g3\" name: \"Mast\" ecef { }"},
        {"no coordinates", "guid: \"g4\" name: \"\"", -1, "azimuth elevation",
         "Update guid: \"g4\" hcs { }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        scriptStatus("Designate", "Update", Success);
        DesignateDialog dialog(appData, designate(c.stored));
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Designate"));
        EXPECT_EQ(visibleRows(&dialog), c.rows);
        // The kind is changed after the rows are checked, so `rows` describes the stored kind and
        // not the new one.
        if (c.newKind >= 0)
            choose(&dialog, c.newKind);
        clickButton(&dialog, QStringLiteral("Save"));
        EXPECT_EQ(sent(), c.request);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Every double of a request, in the messages it holds, set or not.
void doublesOf(const google::protobuf::Message &message, std::vector<double> *out)
{
    // Walks the message by reflection, so a double field added to the schema later is covered
    // without a change here. An unset double reads as its default and is still collected; a nested
    // message is entered if it is set.
    const google::protobuf::Descriptor *type = message.GetDescriptor();
    const google::protobuf::Reflection *reflection = message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const google::protobuf::FieldDescriptor *field = type->field(i);
        // GetDouble() and GetMessage() accept singular fields alone and abort on a repeated one.
        if (field->is_repeated())
            continue;
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_DOUBLE)
            out->push_back(reflection->GetDouble(message, field));
        else if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE
                 && reflection->HasField(message, field))
            doublesOf(reflection->GetMessage(message, field), out);
    }
}

// An Az/El designate read from the controller with numbers the dialog does
// not show (the look direction, the range) given as unknown (NaN, infinite,
// beyond any instrument), each in turn and all at once, renamed and saved:
// those fields go back as 0, left out of the request (the look direction
// with neither angle known goes not at all), the others as given; no NaN or
// infinity is sent.
TEST_F(DesignateDialogTest, HiddenNumbersTheControllerDidNotGiveAreNotSent)
{
    struct Case
    {
        const char *name;
        // Overwrites one or more numbers of the valid base designate with the unknown value.
        std::function<void(Proto::Designate &, double)> give;
        // The same text is expected for all three unknown values, since each must end up as 0 and
        // so drop out.
        QString request;
    };
    const Case cases[] = {
        {"look az", [](Proto::Designate &d, double v) { d.mutable_look()->set_az(v); },
         "guid: \"g2\" name: \"Mast 2\" look { el: 2 range: 3 } hcs { az: 10 el: 20 range: 5000 }"},
        {"look el", [](Proto::Designate &d, double v) { d.mutable_look()->set_el(v); },
         "guid: \"g2\" name: \"Mast 2\" look { az: 1 range: 3 } hcs { az: 10 el: 20 range: 5000 }"},
        {"look range", [](Proto::Designate &d, double v) { d.mutable_look()->set_range(v); },
         "guid: \"g2\" name: \"Mast 2\" look { az: 1 el: 2 } hcs { az: 10 el: 20 range: 5000 }"},
        {"range", [](Proto::Designate &d, double v) { d.mutable_hcs()->set_range(v); },
         "guid: \"g2\" name: \"Mast 2\" look { az: 1 el: 2 range: 3 } hcs { az: 10 el: 20 }"},
        {"all hidden",
         [](Proto::Designate &d, double v) {
             d.mutable_look()->set_az(v);
             d.mutable_look()->set_el(v);
             d.mutable_look()->set_range(v);
             d.mutable_hcs()->set_range(v);
         },
         "guid: \"g2\" name: \"Mast 2\" hcs { az: 10 el: 20 }"},
    };
    const std::string list = path("Designate", "GetDesignates");
    const std::string update = path("Designate", "Update");
    for (const Case &c : cases) {
        // 1e300 is finite, so the isfinite() check below would let it through; it is the
        // comparison with the request text that catches it.
        for (const double unknown : {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 1e300}) {
            SCOPED_TRACE(std::string(c.name) + " " + QString::number(unknown).toStdString());
            // Built anew on each pass, so a value planted by one case cannot carry over into the
            // next.
            Proto::Designate given = designate("guid: \"g2\" name: \"Mast\" look { az: 1 el: 2 range: 3 } "
                                               "hcs { az: 10 el: 20 range: 5000 }");
            c.give(given, unknown);
            // The designate travels through the model's load, not straight into the dialog, so the
            // test covers the whole way from the controller's answer to the request sent back.
            fake.stream(list, std::vector<Proto::Designate>{given});
            appData->designateModel()->load();
            // Guards designate(0) below. The same model is loaded 15 times (five cases by three
            // values), so a count of 1 also shows that load() replaces the rows instead of adding
            // to them.
            ASSERT_EQ(appData->designateModel()->rowCount(), 1);
            // The fake is not reset in this loop, so its call count keeps growing and each pass is
            // measured against the count before its own Save.
            const int before = fake.callCount(update);

            DesignateDialog dialog(appData, appData->designateModel()->designate(0));
            dialog.show();
            // Keyboard focus needs an active window; without the wait, setFocus() might not take
            // effect before the typing.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            auto *name = child<QLineEdit>(&dialog, "name");
            // Focus set from code does not select the text, as arriving by Tab would, so " 2" is
            // appended and "Mast" becomes "Mast 2".
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral(" 2"));
            clickButton(&dialog, QStringLiteral("Save"));
            ASSERT_EQ(fake.callCount(update), before + 1);
            const auto sentDesignate = fake.lastRequest<Proto::Designate>(update);
            EXPECT_EQ(oneLine(sentDesignate), c.request);
            std::vector<double> numbers;
            doublesOf(sentDesignate, &numbers);
            for (const double number : numbers)
                EXPECT_TRUE(std::isfinite(number)) << number;
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

// A coordinate the dialog shows, given as unknown: no number, and Save is
// refused, saying which field needs one, until it is typed.
TEST_F(DesignateDialogTest, AShownCoordinateTheControllerDidNotGiveIsTypedBeforeSave)
{
    // The altitude arrives as infinity while latitude and longitude are valid, so one box alone
    // holds Save back.
    const std::string update = path("Designate", "Update");
    Proto::Designate given = designate("guid: \"g6\" name: \"Ship\" gps { lat: 1.5 lon: 2.5 }");
    given.mutable_gps()->set_alt(std::numeric_limits<double>::infinity());
    fake.stream(path("Designate", "GetDesignates"), std::vector<Proto::Designate>{given});
    appData->designateModel()->load();
    ASSERT_EQ(appData->designateModel()->rowCount(), 1);
    DesignateDialog dialog(appData, appData->designateModel()->designate(0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QDoubleSpinBox *altitude = child(&dialog, "altitude");
    QPushButton *save = saveWaitingFor(&dialog, altitude, QStringLiteral("Altitude"));
    ASSERT_NE(save, nullptr);
    // Enter in another field is a second way to save, and it must be held back just like the
    // button.
    QTest::keyClick(child<QLineEdit>(&dialog, "name"), Qt::Key_Return);
    EXPECT_EQ(fake.callCount(update), 0);

    altitude->setFocus();
    // Selecting everything makes the typed number replace whatever the box holds.
    altitude->selectAll();
    QTest::keyClicks(altitude, QStringLiteral("12.5"));
    // Leaving the box ends the edit, and the box then shows its value in its own format: "12.5"
    // becomes "12.500 m".
    QTest::keyClick(altitude, Qt::Key_Tab);
    EXPECT_EQ(altitude->text(), QStringLiteral("12.500 m"));
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    // The count was 0 after the refused attempt, so 1 means that this click alone sent a request.
    ASSERT_EQ(fake.callCount(update), 1);
    EXPECT_EQ(oneLine(fake.lastRequest<Proto::Designate>(update)),
              QStringLiteral("guid: \"g6\" name: \"Ship\" gps { lat: 1.5 lon: 2.5 alt: 12.5 }"));
}

// Coordinates shown rounded (three decimals for an angle) go back as they
// came when only the name changes, also one outside the box's range.
TEST_F(DesignateDialogTest, UntouchedCoordinatesGoBackUnrounded)
{
    fake.reset();
    scriptStatus("Designate", "Update", Success);
    DesignateDialog dialog(appData, designate("guid: \"g5\" name: \"Tower\" hcs { az: 123.45678 el: 275.5 }"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The box keeps three decimals, so 123.45678 reads 123.457, and 275.5 is cut to the elevation
    // maximum of 270. Both differ from what is stored, which is what lets the request at the end
    // show where its numbers came from.
    EXPECT_EQ(child(&dialog, "azimuth")->value(), 123.457);
    EXPECT_EQ(child(&dialog, "elevation")->value(), 270);
    // Going into a box and out by Tab makes it take in its own text again. That must not count as
    // an edit, or the rounded 123.457 and the clamped 270 would replace the stored numbers.
    for (const char *name : {"azimuth", "elevation"}) {
        child(&dialog, name)->setFocus();
        QTest::keyClick(child(&dialog, name), Qt::Key_Tab);
    }
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("name"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral(" 2"));
    clickButton(&dialog, QStringLiteral("Save"));
    EXPECT_EQ(sent(), QStringLiteral("Update guid: \"g5\" name: \"Tower 2\" hcs { az: 123.45678 el: 275.5 }"));
}

// Goes from GPS to azimuth and elevation and back, twice over. Both a loaded value (latitude 1.5)
// and one entered in the dialog (azimuth 90) must outlast the time their boxes are hidden.
TEST_F(DesignateDialogTest, SwitchingKindsKeepsTypedValues)
{
    DesignateDialog dialog(appData, designate("guid: \"g1\" gps { lat: 1.5 lon: 2.5 alt: 3.5 }"));
    dialog.show();
    choose(&dialog, 0);
    child(&dialog, "azimuth")->setValue(90);
    choose(&dialog, 1);
    EXPECT_EQ(child(&dialog, "latitude")->value(), 1.5);
    choose(&dialog, 0);
    EXPECT_EQ(child(&dialog, "azimuth")->value(), 90);
}

TEST_F(DesignateDialogTest, UseCurrentPositionTakesTheActualAxesClamped)
{
    DesignateDialog dialog(appData);
    dialog.show();
    Norvastile::Proto::Status::Status status;
    // The order of the axes carries the meaning: the first fills azimuth, the second elevation.
    // 750 is past the azimuth box's range and becomes 720, while 45.25 fits as it is.
    status.add_axis()->set_positionactual(750);
    status.add_axis()->set_positionactual(45.25);
    appData->statusModel()->onStatus(status);
    clickButton(&dialog, QStringLiteral("Use Current Position"));
    EXPECT_EQ(child(&dialog, "azimuth")->value(), 720);
    EXPECT_EQ(child(&dialog, "elevation")->value(), 45.25);

    // Not exactly two axes: nothing changes.
    status.add_axis()->set_positionactual(5);
    // Changing the first axis to 1 makes a wrong update visible: if three axes were accepted,
    // azimuth would go from 720 to 1.
    status.mutable_axis(0)->set_positionactual(1);
    appData->statusModel()->onStatus(status);
    clickButton(&dialog, QStringLiteral("Use Current Position"));
    EXPECT_EQ(child(&dialog, "azimuth")->value(), 720);
}

TEST_F(DesignateDialogTest, EnterInAnyFieldSavesWhatWasTyped)
{
    // The pedestal points elsewhere: Enter must not take its position.
    Norvastile::Proto::Status::Status status;
    // These angles differ from the ones entered below, so if Enter pressed "Use Current Position"
    // the request would read az: 200 el: 30 instead of 12.5 and 7.25.
    status.add_axis()->set_positionactual(200);
    status.add_axis()->set_positionactual(30);
    appData->statusModel()->onStatus(status);

    // Every coordinate box is filled in each case, yet the request must hold the chosen kind's
    // numbers alone.
    const QString azEl = "Create name: \"Target\" hcs { az: 12.5 el: 7.25 }";
    const QString gps = "Create name: \"Target\" gps { lat: 1.5 lon: 2.5 alt: 3.5 }";
    const QString ecef = "Create name: \"Target\" ecef { x: 4 y: 5 z: 6 }";
    const struct
    {
        int kind;
        const char *field;
        QString request;
    } cases[] = {
        {0, "name", azEl},     {0, "type", azEl},     {0, "azimuth", azEl}, {0, "elevation", azEl},
        {1, "latitude", gps},  {1, "longitude", gps}, {1, "altitude", gps}, {1, "name", gps},
        {2, "x", ecef},        {2, "y", ecef},        {2, "z", ecef},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.kind));
        fake.reset();
        script("Designate", "Create", "designate { guid: \"g-new\" }");
        DesignateDialog dialog(appData);
        ASSERT_TRUE(showActive(&dialog));
        choose(&dialog, c.kind);
        QTest::keyClicks(child<QLineEdit>(&dialog, "name"), QStringLiteral("Target"));
        const std::pair<const char *, double> values[] = {{"azimuth", 12.5}, {"elevation", 7.25},
                                                          {"latitude", 1.5}, {"longitude", 2.5},
                                                          {"altitude", 3.5}, {"x", 4},
                                                          {"y", 5},          {"z", 6}};
        for (const auto &value : values)
            child(&dialog, value.first)->setValue(value.second);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QSignalSpy finished(&dialog, &QDialog::finished);

        // Fetched as a plain QWidget because the field may be a line edit, a combo box or a spin
        // box.
        QWidget *field = child<QWidget>(&dialog, c.field);
        ASSERT_TRUE(giveFocus(field));
        QTest::keyClick(field, Qt::Key_Return);
        // Both the field and the dialog could react to the same Enter; one request and one
        // finished signal show that it was acted on once.
        EXPECT_EQ(sent(), c.request);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(DesignateDialogTest, ARefusedSaveStaysOpenWithItsError)
{
    DesignateDialog dialog(appData);
    dialog.show();
    QTest::keyClicks(child<QLineEdit>(&dialog, "name"), QStringLiteral("Far"));
    // A refusal that still names a guid: the retry goes out without one.
    script("Designate", "Create", "status { code: ErrorNotInLimits } designate { guid: \"half\" }");
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made before the click because the modal error box comes up during it. A new closer for
        // each attempt starts with an empty record, so a size of 1 means one box per Save.
        ModalCloser closer;
        clickButton(&dialog, QStringLiteral("Save"));
        ASSERT_EQ(closer.met().size(), 1);
        EXPECT_EQ(closer.met()[0].title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(closer.texts()[0], QStringLiteral("Failed to save designate. The following errors occurred: <br>|"
                                                    "Designate - Unknown Error (12)"));
        EXPECT_TRUE(dialog.isVisible());
    }
    const auto requests = fake.requests<Proto::Designate>(path("Designate", "Create"));
    // Stops here if an attempt sent nothing, since requests[1] would then read past the end.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].guid(), "");

    // The same rule for an edit: a refused Update reports the error and leaves the dialog open, so
    // what was entered is not lost.
    DesignateDialog edit(appData, designate("guid: \"g9\" hcs { az: 1 }"));
    edit.show();
    scriptStatus("Designate", "Update", ErrorPermissionDenied);
    ModalCloser closer;
    clickButton(&edit, QStringLiteral("Save"));
    EXPECT_EQ(closer.texts(), QStringList{"Failed to save designate. The following errors occurred: <br>|"
                                          "Designate - Permission Denied!"});
    EXPECT_TRUE(edit.isVisible());
}

TEST_F(DesignateDialogTest, WithoutTheServiceSaveStaysOpen)
{
    // Removes the service that the fixture registered, before the dialog is built. Save then has
    // nothing to send through: it must make no call and must not close as if the designate had
    // been stored.
    appData->serviceManager().toStrongRef()->unregisterService(DesignateClientService::serviceId());
    DesignateDialog dialog(appData);
    dialog.show();
    clickButton(&dialog, QStringLiteral("Save"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(callLines("Designate").isEmpty());
}
