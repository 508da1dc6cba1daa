/*
 * Drives the general and network settings pages against a scripted fake controller, checking what
 * each role may edit, what the editors show after good, out-of-range and failed reads, and which
 * calls Apply sends in which order. A test scripts the getters first, because a page reads its
 * values when it is shown, and then builds the page for a role with showAs. Edits are typed as
 * keystrokes and applied with a mouse click, after which the requests the fake recorded are
 * compared with what was typed. Where a test needs a refusal or a failed read, it scripts the same
 * method again, and the later script has to take over from the earlier one.
 */
#include "hardwarepagetest.h"

#include "rpc/systemclientservice.h"
#include "settings/generalhardwarepanel.h"
#include "settings/networkpanel.h"

#include "nv-system.pb.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

using Items = std::vector<int>;

// Copies the repeated field into a plain vector so that a whole list, order included, can be
// compared in one expectation.
Items itemsOf(const System::SaveConfigurationRequest &request)
{
    return Items(request.items().begin(), request.items().end());
}

class SystemPageTest : public HardwarePageTest
{
protected:
    // Runs before showAs connects for the first time, so the service is in place when the stubs
    // are made.
    SystemPageTest() { addService<SystemClientService>(); }

    // Scripts success for the four setters and the save. A test that wants one of them refused
    // calls this first and then scripts that method again.
    void answerSetters()
    {
        for (const char *method : {"SetName", "SetReflectorDiameter", "SetAcqAidAperture", "SetEthercatVlan",
                                   "SaveConfiguration"})
            answerStatus("System", method);
    }
    // Scripts the three reads of the general page. It has to run before showAs, which already
    // triggers those reads.
    void answerGeneral(const std::string &name, double diameter, double aperture)
    {
        System::GetNameReply nameReply;
        nameReply.set_name(name);
        answer("System", "GetName", nameReply);
        System::GetReflectorDiameterReply diameterReply;
        diameterReply.set_diameter(diameter);
        answer("System", "GetReflectorDiameter", diameterReply);
        System::GetAcqAidApertureReply apertureReply;
        apertureReply.set_aperture(aperture);
        answer("System", "GetAcqAidAperture", apertureReply);
    }
};

// Admin sits between the two extremes: it may rename the system and apply, but the two sizes stay
// locked and a notice says so.
TEST_F(SystemPageTest, GeneralRoleGates)
{
    const QString limited = "<b><font color='#FF0000'>Permissions Limited - You may only edit the system "
                            "name.</font></b>";
    const QString none = "<b><font color='#FF0000'>You do not have permission to edit or change general "
                         "settings.</font></b>";
    // One row per role: the expected notice, then whether the name, the two sizes and the Apply
    // button are open to it. Diameter and aperture share one flag because they are locked
    // together.
    const struct
    {
        Auth::UserRole role;
        QString notice;
        bool name, sizes, apply;
    } cases[] = {
        {Auth::USER_ROLE_VIEW, none, false, false, false},
        {Auth::USER_ROLE_OPERATE, none, false, false, false},
        {Auth::USER_ROLE_ADMIN, limited, true, false, true},
        {Auth::USER_ROLE_FACTORY, QString(), true, true, true},
    };
    answerGeneral("Dish", 1.8, 1.8);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role);
        auto page = showAs<GeneralHardwarePanel>(c.role);
        // A page without a notice returns null here. Mapping that to an empty string lets the
        // factory row use the same comparison as the others.
        EXPECT_EQ(page->notice() ? page->notice()->text() : QString(), c.notice);
        EXPECT_EQ(page->nameEdit()->isEnabled(), c.name);
        EXPECT_EQ(page->diameterSpinBox()->isEnabled(), c.sizes);
        EXPECT_EQ(page->apertureSpinBox()->isEnabled(), c.sizes);
        // isVisible() is true only for a widget whose window is shown too, so this check depends
        // on showAs having shown the page.
        EXPECT_EQ(page->applyButton()->isVisible(), c.apply);
    }
}

TEST_F(SystemPageTest, GeneralLoadsMarksWhatItCannotHoldAndShowsNoValueOnAFailedRead)
{
    // 150 lies above the diameter editor's maximum of 100, while 2.4 fits its editor, so one load
    // covers both cases.
    answerGeneral("Dish 7", 150.0, 2.4);
    answerSetters();
    auto page = showAs<GeneralHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_EQ(page->nameEdit()->text(), "Dish 7");
    // The editor clamps 150 to 100. The tooltip keeps the controller's real number and the "valid"
    // property turns false, so the clamped value is not taken for the one in force.
    EXPECT_DOUBLE_EQ(page->diameterSpinBox()->value(), 100.0);
    EXPECT_EQ(page->diameterSpinBox()->text(), "100.00 m");
    EXPECT_EQ(page->diameterSpinBox()->toolTip(), "The controller's value 150 is outside 0 to 100.");
    EXPECT_EQ(page->diameterSpinBox()->property("valid"), QVariant(false));
    EXPECT_DOUBLE_EQ(page->apertureSpinBox()->value(), 2.4);
    // Clamping is no edit. If it counted as one, the next Apply would overwrite the controller's
    // 150 with 100.
    EXPECT_FALSE(page->state()->anyChanged());
    // The held diameter is not sent beside another change.
    typeInto(page->apertureSpinBox(), "2.5");
    // Remembers how many calls were made so far, so that the reads from showing the page stay out
    // of the comparison below.
    const size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark), (std::vector<std::string>{"SetAcqAidAperture", "SaveConfiguration"}));

    // Failed reads show no value: the name empty and open to typing, the
    // sizes a dash, disabled.
    fake.fail(path("System", "GetName"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    fake.fail(path("System", "GetReflectorDiameter"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    fake.fail(path("System", "GetAcqAidAperture"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    // The load runs on show, so hiding and showing the page repeats the three reads, now with the
    // failures scripted.
    page->hide();
    page->show();
    EXPECT_TRUE(page->nameEdit()->text().isEmpty());
    EXPECT_TRUE(page->nameEdit()->isEnabled());
    EXPECT_EQ(page->nameEdit()->toolTip(), "Could not be read: Socket closed");
    for (QDoubleSpinBox *box : {page->diameterSpinBox(), page->apertureSpinBox()}) {
        EXPECT_EQ(box->text(), "\u2013");
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->toolTip(), "Could not be read: Socket closed");
    }

    // No name is invented before the first read either.
    GeneralHardwarePanel fresh(appData);
    // This page is never shown and so has read nothing; its name field has to be empty rather than
    // hold a default.
    EXPECT_TRUE(fresh.nameEdit()->text().isEmpty());
}

// A rename still ends in SaveConfiguration, but the request lists no items, unlike a change of the
// diameter or the aperture.
TEST_F(SystemPageTest, AdminNameChangeSavesAnEmptyList)
{
    answerGeneral("Dish", 1.8, 1.8);
    answerSetters();
    auto page = showAs<GeneralHardwarePanel>(Auth::USER_ROLE_ADMIN);
    typeInto(page->nameEdit(), "North dish");
    // Created before the click so that it can catch a report that Apply raises.
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);

    const auto names = sent<System::SetNameRequest>("System", "SetName");
    // An ASSERT, because front() on an empty vector below would be undefined behaviour.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front().name(), "North dish");
    EXPECT_EQ(count("System", "SetReflectorDiameter"), 0);
    const auto saves = sent<System::SaveConfigurationRequest>("System", "SaveConfiguration");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(itemsOf(saves.front()).empty());
    EXPECT_TRUE(reader.seen().isEmpty());
}

// The aperture is typed before the diameter, yet the diameter is sent first: the order of calls
// belongs to the page and does not follow the typing.
TEST_F(SystemPageTest, FactorySavesDiameterThenAperture)
{
    answerGeneral("Dish", 1.8, 1.8);
    answerSetters();
    auto page = showAs<GeneralHardwarePanel>(Auth::USER_ROLE_FACTORY);
    typeInto(page->apertureSpinBox(), "0.5");
    typeInto(page->diameterSpinBox(), "3.7");
    const size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);

    EXPECT_EQ(methods("System", mark),
              (std::vector<std::string>{"SetReflectorDiameter", "SetAcqAidAperture", "SaveConfiguration"}));
    EXPECT_DOUBLE_EQ(sent<System::SetReflectorDiameterRequest>("System", "SetReflectorDiameter").front().diameter(),
                     3.7);
    EXPECT_DOUBLE_EQ(sent<System::SetAcqAidApertureRequest>("System", "SetAcqAidAperture").front().aperture(), 0.5);
    // The saved items name just the two changed values, in the same order as their setters.
    EXPECT_EQ(itemsOf(sent<System::SaveConfigurationRequest>("System", "SaveConfiguration").front()),
              (Items{System::CI_ReflectorDiameter, System::CI_AcqAidAperture}));
}

TEST_F(SystemPageTest, RefusedNameIsReported)
{
    answerGeneral("Dish", 1.8, 1.8);
    answerSetters();
    // Has to follow answerSetters(), which scripted success for SetName.
    answerStatus("System", "SetName", ErrorPermissionDenied);
    auto page = showAs<GeneralHardwarePanel>(Auth::USER_ROLE_ADMIN);
    typeInto(page->nameEdit(), "x");
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    ASSERT_EQ(reader.seen().size(), 1);
    // Each report is a list of strings, so contains() asks for a whole entry that equals the text,
    // not for a part of one.
    EXPECT_TRUE(reader.seen().front().contains("Failed to set settings. The following errors occurred: <br>"));
    EXPECT_TRUE(reader.seen().front().contains("Name - Permission Denied!"))
        << reader.seen().front().join('|').toStdString();
}

// Checks the role gate first, then the loaded value and range, and last the two ways a read can go
// wrong: a failed call and a reply that carries a refusal.
TEST_F(SystemPageTest, NetworkGateAndVlan)
{
    const QString none = "<b><font color='#FF0000'>You do not have permission to edit or change network "
                         "settings.</font></b>";
    System::GetEthercatVlanReply reply;
    reply.set_vlan(100);
    answer("System", "GetEthercatVlan", reply);
    for (Auth::UserRole role : {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN,
                                Auth::USER_ROLE_FACTORY}) {
        SCOPED_TRACE(role);
        auto page = showAs<NetworkPanel>(role);
        const bool factory = role == Auth::USER_ROLE_FACTORY;
        EXPECT_EQ(page->notice() ? page->notice()->text() : QString(), factory ? QString() : none);
        EXPECT_EQ(page->vlanSpinBox()->isEnabled(), factory);
        EXPECT_EQ(page->applyButton()->isVisible(), factory);
    }

    auto page = showAs<NetworkPanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_EQ(page->vlanSpinBox()->value(), 100);
    // The limits leave out 0 and 4095, which the VLAN standard reserves.
    EXPECT_EQ(page->vlanSpinBox()->maximum(), 4094);
    EXPECT_EQ(page->vlanSpinBox()->minimum(), 1);

    // A failed read shows no value, not what was shown before; so does a
    // refusal.
    fake.fail(path("System", "GetEthercatVlan"), grpc::StatusCode::UNAVAILABLE);
    page->hide();
    page->show();
    EXPECT_EQ(page->vlanSpinBox()->text(), "\u2013");
    EXPECT_FALSE(page->vlanSpinBox()->isEnabled());
    // The refused reply carries a value as well. 300 would fit the range, so a page that ignored
    // the status would show it instead of the dash.
    reply.set_vlan(300);
    *reply.mutable_status() = statusReply(ErrorNotAllowed);
    answer("System", "GetEthercatVlan", reply);
    page->hide();
    page->show();
    EXPECT_EQ(page->vlanSpinBox()->text(), "\u2013");
    // The refusal was scripted without a text, so the message falls back to the code's number.
    EXPECT_EQ(page->vlanSpinBox()->toolTip(), "Could not be read: Unknown Error (11)");
}

TEST_F(SystemPageTest, NetworkApply)
{
    System::GetEthercatVlanReply reply;
    reply.set_vlan(100);
    answer("System", "GetEthercatVlan", reply);
    answerSetters();
    auto page = showAs<NetworkPanel>(Auth::USER_ROLE_FACTORY);
    ErrorDialogReader reader;

    size_t mark = callMark();
    // Nothing was edited, so Apply sends nothing at all, not even a save.
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("System", mark).empty());

    typeInto(page->vlanSpinBox(), "4095");
    EXPECT_EQ(page->vlanSpinBox()->value(), 409); // the fifth digit does not fit
    typeInto(page->vlanSpinBox(), "4094");
    // Marked afresh so that the list below holds just the calls of this Apply.
    mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("System", mark), (std::vector<std::string>{"SetEthercatVlan", "SaveConfiguration"}));
    EXPECT_EQ(sent<System::SetEthercatVlanRequest>("System", "SetEthercatVlan").back().vlan(), 4094);
    EXPECT_EQ(itemsOf(sent<System::SaveConfigurationRequest>("System", "SaveConfiguration").back()),
              Items{System::CI_EthercatVlan});

    // Replaces the success scripted earlier. The text sent along, "busy", is what the report has
    // to show.
    answerStatus("System", "SetEthercatVlan", ErrorInvalidArg, "busy");
    typeInto(page->vlanSpinBox(), "7");
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // The reader has been alive since before the first Apply, so a count of one also proves that
    // the two earlier clicks raised no report.
    ASSERT_EQ(reader.seen().size(), 1);
    EXPECT_TRUE(reader.seen().front().contains("EtherCAT VLan - busy"))
        << reader.seen().front().join('|').toStdString();
}

} // namespace
