/*
 * Drives the feed settings page against programmed replies and checks role gating, loading, Apply
 * and the frequency band table. The fixture registers the service and lets the writes succeed;
 * tests add the reads through answerFeed before building the page, which reads on show, and call
 * reshow to load changed replies. Writes are judged by the calls recorded after callMark and by
 * the items saved. Bands take another path: they sit in a model reached through appData, from
 * which the page's table picks and sorts those of its feed.
 */
#include "hardwarepagetest.h"

#include "dialogs/frequencybanddialog.h"
#include "services/feedclientservice.h"
#include "settings/datetimehardwarepanel.h"
#include "settings/dehydratorhardwarepanel.h"
#include "settings/feedhardwarepanel.h"
#include "settings/generalhardwarepanel.h"
#include "settings/networkpanel.h"
#include "settings/settingsview.h"
#include "state/frequencybandmodel.h"
#include "support/windows.h"
#include "widgets/switchbutton.h"

#include "nv-feed.pb.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace FeedProto = Veltrane::Norvastile::Proto::Feed;

namespace {

using Items = std::vector<int>;
using Methods = std::vector<std::string>;

// Shown to an administrator while the feed is enabled; with the feed disabled the same role gets
// NoPermission.
const QString Limited = "<b><font color='#FF0000'>Permissions Limited - You may only edit the scan rate and "
                        "detector gain table.</font></b>";
const QString NoPermission = "<b><font color='#FF0000'>You do not have permission to edit or change feed "
                             "settings.</font></b>";

// What the controller is to answer for one feed. The defaults describe an enabled feed, the state
// in which an administrator may edit the scan frequency and the bands. Type and mode are plain
// ints that answerFeed casts to their enums.
struct FeedState
{
    bool enable = true;
    int type = FT_Veltrane_Escan;
    int mode = FeedProto::M_Normal;
    unsigned frequency = 500;
    bool swap = false;
    bool invert0 = false;
    bool invert1 = false;
};

// Derives name and upper edge from the arguments: id "a" at 1600 becomes "Band a" from 1600 to
// 1610. Equal arguments give equal bands, which the edit test uses to compare a whole band.
FrequencyBand band(const char *id, Feed feed, double minimum)
{
    FrequencyBand b;
    b.id = QString::fromLatin1(id);
    b.feed = feed;
    b.name = QStringLiteral("Band %1").arg(QString::fromLatin1(id));
    b.minFrequency = minimum;
    b.maxFrequency = minimum + 10;
    return b;
}

class FeedPageTest : public HardwarePageTest
{
protected:
    // Only writes are answered here. Reads differ from test to test, so a test that needs them
    // calls answerFeed before it builds a page.
    FeedPageTest()
    {
        addService<FeedClientService>();
        for (const char *method : {"SetEnable", "SetType", "SetMode", "SetScanFrequency", "SetLinesSwap",
                                   "SetLineInvert", "SaveConfiguration", "DeleteFrequencyBand"})
            answerStatus("Feed", method);
    }

    // Can be called again during a test to change what the controller holds. A page notices only
    // at its next load, so reshow follows.
    void answerFeed(const FeedState &state)
    {
        FeedProto::GetEnableReply enable;
        enable.set_enable(state.enable);
        answer("Feed", "GetEnable", enable);
        FeedProto::GetTypeReply type;
        type.set_type(FeedType(state.type));
        answer("Feed", "GetType", type);
        FeedProto::GetModeReply mode;
        mode.set_mode(FeedProto::Mode(state.mode));
        answer("Feed", "GetMode", mode);
        FeedProto::GetScanFrequencyReply frequency;
        frequency.set_frequency(state.frequency);
        answer("Feed", "GetScanFrequency", frequency);
        FeedProto::GetLinesSwapReply swap;
        swap.set_swap(state.swap);
        answer("Feed", "GetLinesSwap", swap);
        // The page asks once per line, so one fixed reply cannot serve: the handler looks at the
        // requested line. It captures state by value, so changing the caller's struct later has no
        // effect until answerFeed runs again.
        fake.onUnary<FeedProto::GetLineInvertRequest, FeedProto::GetLineInvertReply>(
            path("Feed", "GetLineInvert"),
            [state](const FeedProto::GetLineInvertRequest &request, FeedProto::GetLineInvertReply *reply) {
                reply->set_line(request.line());
                reply->set_invert(request.line() == 0 ? state.invert0 : state.invert1);
                return grpc::Status::OK;
            });
    }

    // Gives the items of one SaveConfiguration call, with index counted from 0 over the whole test
    // and not from a mark.
    Items savedItems(size_t index) const
    {
        const auto saves = sent<FeedProto::SaveConfigurationRequest>("Feed", "SaveConfiguration");
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The check below then keeps a missing save from being indexed; the empty
        // list it returns comes with a failure already recorded.
        EXPECT_LT(index, saves.size());
        if (index >= saves.size())
            return {};
        return Items(saves[index].items().begin(), saves[index].items().end());
    }

    // show() does nothing to a widget already visible, so it is hidden first. The new show makes
    // the page read the controller again.
    static void reshow(QWidget *page)
    {
        page->hide();
        page->show();
    }

    // Selects by position in the table as displayed, that is after filtering and sorting. The Rows
    // flag widens the one index to its whole row.
    static void selectRow(QTableView *table, int row)
    {
        table->selectionModel()->select(table->model()->index(row, 2),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(FeedPageTest, RoleGatesAndTheAdminRecheckOnShow)
{
    FeedState state;
    state.enable = false;
    answerFeed(state);
    const struct
    {
        Auth::UserRole role;
        QString notice;
        // factoryEditors covers the switches and combos, frequency the scan frequency, the band
        // table and its Add button. The administrator's row shows why visibility is separate: Add
        // is there but disabled.
        bool factoryEditors, frequency, buttonsVisible;
    } cases[] = {
        {Auth::USER_ROLE_VIEW, NoPermission, false, false, false},
        {Auth::USER_ROLE_OPERATE, NoPermission, false, false, false},
        {Auth::USER_ROLE_ADMIN, NoPermission, false, false, true}, // disabled feed
        {Auth::USER_ROLE_FACTORY, QString(), true, true, true},   // whatever the feed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role);
        auto page = showAs<FeedHardwarePanel>(c.role, F_Feed1);
        EXPECT_EQ(page->notice() ? page->notice()->text() : QString(), c.notice);
        for (QWidget *editor : {static_cast<QWidget *>(page->enableSwitch()),
                                static_cast<QWidget *>(page->typeComboBox()),
                                static_cast<QWidget *>(page->modeComboBox()),
                                static_cast<QWidget *>(page->swapSwitch()),
                                static_cast<QWidget *>(page->line0Switch()),
                                static_cast<QWidget *>(page->line1Switch())})
            EXPECT_EQ(editor->isEnabled(), c.factoryEditors);
        EXPECT_EQ(page->scanFrequencySpinBox()->isEnabled(), c.frequency);
        EXPECT_EQ(page->bandTable()->isEnabled(), c.frequency);
        EXPECT_EQ(page->addBandButton()->isEnabled(), c.frequency);
        EXPECT_EQ(page->addBandButton()->isVisible(), c.buttonsVisible);
        EXPECT_EQ(page->applyButton()->isVisible(), c.buttonsVisible);
    }

    // The administrator's rights follow the feed on every show, the notice too.
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_ADMIN, F_Feed1);
    // The page stays alive while the controller's answer changes; the rights must come from the
    // new read of the enable flag, not from the first one.
    state.enable = true;
    answerFeed(state);
    reshow(page.get());
    EXPECT_EQ(page->notice()->text(), Limited);
    EXPECT_TRUE(page->scanFrequencySpinBox()->isEnabled());
    EXPECT_TRUE(page->bandTable()->isEnabled());
    EXPECT_TRUE(page->editBandButton()->isEnabled()); // enabled by the show, nothing selected
    EXPECT_FALSE(page->enableSwitch()->isEnabled());
    state.enable = false;
    answerFeed(state);
    reshow(page.get());
    EXPECT_EQ(page->notice()->text(), NoPermission);
    EXPECT_FALSE(page->scanFrequencySpinBox()->isEnabled());
}

TEST_F(FeedPageTest, LoadSelectsItemsByDataAndMarksNothing)
{
    FeedState state;
    state.type = FT_Standard_Escan;
    state.mode = FeedProto::M_FreezeEl;
    state.frequency = 750;
    state.invert1 = true;
    answerFeed(state);
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed3);
    // The combo finds its item by the enum value stored with it, so the label need not match the
    // enum's name.
    EXPECT_EQ(page->typeComboBox()->currentText(), "Standard SCM");
    EXPECT_EQ(page->modeComboBox()->currentText(), "Freeze El");
    EXPECT_EQ(page->scanFrequencySpinBox()->value(), 750);
    EXPECT_TRUE(page->line1Switch()->isChecked());
    EXPECT_EQ(page->line1Switch()->text(), "Inverted");
    EXPECT_EQ(page->line0Switch()->text(), "Non-inverted");
    EXPECT_FALSE(page->state()->anyChanged());
    EXPECT_EQ(sent<FeedProto::GetEnableRequest>("Feed", "GetEnable").back().feed(), F_Feed3);

    // Values no item carries select none, and say what was read.
    state.type = FT_Unused;
    state.mode = FeedProto::M_FreezeCw;
    answerFeed(state);
    reshow(page.get());
    EXPECT_EQ(page->typeComboBox()->currentIndex(), -1);
    // The raw number is reported since no item, and so no label, belongs to it.
    EXPECT_EQ(page->typeComboBox()->toolTip(), "The controller's value 0 is not one of the choices.");
    EXPECT_EQ(page->modeComboBox()->currentIndex(), -1);

    // Failed reads show no value.
    for (const char *method : {"GetEnable", "GetType", "GetMode", "GetScanFrequency", "GetLinesSwap",
                               "GetLineInvert"})
        fake.fail(path("Feed", method), grpc::StatusCode::UNAVAILABLE);
    // Puts a selection in place first, as the index was already -1. The failed load must leave no
    // trace of it: the index returns to -1 and Apply below sends nothing.
    page->modeComboBox()->setCurrentIndex(2);
    reshow(page.get());
    EXPECT_EQ(page->modeComboBox()->currentIndex(), -1);
    EXPECT_EQ(page->scanFrequencySpinBox()->text(), "\u2013");
    EXPECT_EQ(page->line1Switch()->text(), "\u2013");
    EXPECT_FALSE(page->line1Switch()->isEnabled());
    const size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Feed", mark).empty());
}

TEST_F(FeedPageTest, FactoryApply)
{
    FeedState state;
    state.enable = false; // as the switch shows before the load: nothing marked
    answerFeed(state);
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed2);
    ASSERT_FALSE(page->state()->anyChanged());
    // Lives through all three Applies, so the single dialog counted at the end also shows that the
    // first two raised none.
    ErrorDialogReader reader;

    // One line's inversion sends both, line 0 first, and saves the item once.
    QTest::mouseClick(page->line1Switch(), Qt::LeftButton);
    size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Feed", mark), (Methods{"SetLineInvert", "SetLineInvert", "SaveConfiguration"}));
    const auto inverts = sent<FeedProto::SetLineInvertRequest>("Feed", "SetLineInvert");
    ASSERT_EQ(inverts.size(), 2u);
    EXPECT_EQ(inverts[0].line(), 0);
    EXPECT_FALSE(inverts[0].invert());
    EXPECT_EQ(inverts[1].line(), 1);
    EXPECT_TRUE(inverts[1].invert());
    EXPECT_EQ(inverts[1].feed(), F_Feed2);
    EXPECT_EQ(savedItems(0), Items{FeedProto::CI_LineInvert});

    // The mode is no configuration item: its save carries none.
    page->modeComboBox()->setCurrentIndex(1);
    mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Feed", mark), (Methods{"SetMode", "SaveConfiguration"}));
    EXPECT_EQ(sent<FeedProto::SetModeRequest>("Feed", "SetMode").front().mode(), FeedProto::M_FreezeSum);
    // Index 1 is the second save of the test. It is still sent though nothing is listed in it.
    EXPECT_TRUE(savedItems(1).empty());
    EXPECT_EQ(sent<FeedProto::SaveConfigurationRequest>("Feed", "SaveConfiguration")[1].feed(), F_Feed2);

    // Everything in the fixed order.
    QTest::mouseClick(page->enableSwitch(), Qt::LeftButton);
    page->typeComboBox()->setCurrentIndex(1);
    page->modeComboBox()->setCurrentIndex(3);
    typeInto(page->scanFrequencySpinBox(), "1200");
    QTest::mouseClick(page->swapSwitch(), Qt::LeftButton);
    QTest::mouseClick(page->line0Switch(), Qt::LeftButton);
    // One refused setter in the middle shows that Apply goes on: the setters after it and the save
    // are still expected.
    answerStatus("Feed", "SetType", ErrorNotSupported, "no such type");
    mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Feed", mark), (Methods{"SetEnable", "SetType", "SetMode", "SetScanFrequency", "SetLinesSwap",
                                              "SetLineInvert", "SetLineInvert", "SaveConfiguration"}));
    EXPECT_EQ(sent<FeedProto::SetTypeRequest>("Feed", "SetType").front().type(), FT_Conical_Scan);
    EXPECT_EQ(sent<FeedProto::SetScanFrequencyRequest>("Feed", "SetScanFrequency").front().frequency(), 1200u);
    // The list follows what was edited, not what was accepted: the type is in it though refused,
    // the mode is not as it has no item, and both inversions share one.
    EXPECT_EQ(savedItems(2), (Items{FeedProto::CI_Enable, FeedProto::CI_Type, FeedProto::CI_ScanFrequency,
                                    FeedProto::CI_LineSwap, FeedProto::CI_LineInvert}));
    ASSERT_EQ(reader.seen().size(), 1);
    EXPECT_TRUE(reader.seen().front().contains("Failed to set feed settings. The following errors occurred: <br>"));
    EXPECT_TRUE(reader.seen().front().contains("Type - no such type"))
        << reader.seen().front().join('|').toStdString();
}

TEST_F(FeedPageTest, AnInversionWhosePartnerCouldNotBeReadIsNotSentAndSaysWhy)
{
    answerFeed(FeedState());
    fake.onUnary<FeedProto::GetLineInvertRequest, FeedProto::GetLineInvertReply>(
        path("Feed", "GetLineInvert"),
        [](const FeedProto::GetLineInvertRequest &request, FeedProto::GetLineInvertReply *reply) {
            if (request.line() == 0)
                return grpc::Status(grpc::StatusCode::UNAVAILABLE, "no answer");
            reply->set_line(1);
            return grpc::Status::OK;
        });
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed1);
    ASSERT_FALSE(page->line0Switch()->isEnabled());
    ErrorDialogReader reader;

    // Line 1 alone cannot go: line 0's inversion would be sent as a guess.
    QTest::mouseClick(page->line1Switch(), Qt::LeftButton);
    const size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Feed", mark).empty());
    ASSERT_EQ(reader.seen().size(), 1);
    EXPECT_TRUE(reader.seen().front().join('|').contains("Line Invert - No value for Line 0 Invert (could not be read)."))
        << reader.seen().front().join('|').toStdString();
    // The change is still the operator's, for an Apply once line 0 is read.
    EXPECT_TRUE(page->state()->isChanged(page->line1Switch()));
}

TEST_F(FeedPageTest, AdminApplySendsOnlyTheScanFrequency)
{
    // The load moves switches and combos, which marks nothing.
    FeedState state;
    state.type = FT_Conical_Scan;
    state.mode = FeedProto::M_FreezeAz;
    state.swap = true;
    state.invert0 = true;
    answerFeed(state);
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_ADMIN, F_Feed1);
    ASSERT_FALSE(page->state()->anyChanged());

    // Apply on an untouched page is the first check: if the load had marked anything, it would be
    // sent here.
    size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Feed", mark).empty());

    reshow(page.get());
    typeInto(page->scanFrequencySpinBox(), "900");
    mark = callMark();
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Feed", mark), (Methods{"SetScanFrequency", "SaveConfiguration"}));
    EXPECT_EQ(savedItems(0), Items{FeedProto::CI_ScanFrequency});
    EXPECT_TRUE(reader.seen().isEmpty());
}

TEST_F(FeedPageTest, TableShowsTheFeedsBandsByMinimumFrequency)
{
    answerFeed(FeedState());
    const auto model = appData->frequencyBandModel();
    // Added out of order and for three feeds: of these, c at 1200, e at 1400 and a at 1600 belong
    // to feed 2, so the table must show them as c, e, a.
    model->onBandAdded(band("a", F_Feed2, 1600));
    model->onBandAdded(band("b", F_Feed1, 1000));
    model->onBandAdded(band("c", F_Feed2, 1200));
    model->onBandAdded(band("d", F_Feed3, 1100));
    model->onBandAdded(band("e", F_Feed2, 1400));
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed2);
    QTableView *table = page->bandTable();
    ASSERT_EQ(table->model()->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names << table->model()->index(row, FrequencyBandModel::NameColumn).data().toString();
    EXPECT_EQ(names, (QStringList{"Band c", "Band e", "Band a"}));
    EXPECT_TRUE(table->isColumnHidden(FrequencyBandModel::IdColumn));
    EXPECT_TRUE(table->isColumnHidden(FrequencyBandModel::FeedColumn));
    EXPECT_FALSE(table->isColumnHidden(FrequencyBandModel::NameColumn));

    // A band that arrives later takes its place.
    model->onBandAdded(band("f", F_Feed2, 1300));
    // 1300 lies between c at 1200 and e at 1400, so Band f must land in row 1 rather than at the
    // end.
    ASSERT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->model()->index(1, FrequencyBandModel::NameColumn).data().toString(), "Band f");
}

// The band table's numbers read as the read-outs show them, with the band
// dialog's decimals (their units head the columns); one the controller gives
// as unknown (NaN, infinite, beyond any instrument) as no number. No cell
// reads "nan" or "inf".
TEST_F(FeedPageTest, BandTableShowsItsNumbersAsReadOuts)
{
    answerFeed(FeedState());
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed1);
    QTableView *table = page->bandTable();
    // 1e300 is finite, so a test for NaN and infinity alone would let it through to the cell.
    // Negating the value below tries the other sign as well.
    for (const double unknown : {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(unknown);
        FeedProto::GetFrequencyBandsReply known;
        known.set_feed(F_Feed1);
        known.set_id("k");
        known.set_name("Known");
        known.set_min(2200.26);
        known.set_max(2300);
        known.set_detectorgainaz(0.857);
        known.set_detectorgainel(-0.001);
        known.set_alignmentangle(12.5);
        // Starts as a copy and keeps only what is not overwritten. Its minimum of 3000 stays
        // valid, which puts it after the known band at 2200.26 and shows that cells are blanked
        // one by one.
        FeedProto::GetFrequencyBandsReply lost = known;
        lost.set_id("u");
        lost.set_name("Unknown");
        lost.set_min(3000);
        lost.set_max(unknown);
        lost.set_detectorgainaz(-unknown);
        lost.set_detectorgainel(unknown);
        lost.set_alignmentangle(unknown);
        fake.stream(path("Feed", "GetFrequencyBands"), std::vector<FeedProto::GetFrequencyBandsReply>{known, lost});
        appData->frequencyBandModel()->load();
        ASSERT_EQ(table->model()->rowCount(), 2);
        const auto row = [table](int r) {
            QStringList cells;
            for (int column = FrequencyBandModel::NameColumn; column < table->model()->columnCount(); ++column)
                cells << shownText(table, table->model()->index(r, column));
            return cells.join(QLatin1Char('|'));
        };
        // 2200.26 becomes 2200.3 with one decimal and 0.857 becomes 0.86 with two. The gain of
        // -0.001 rounds to zero and must show no minus sign.
        EXPECT_EQ(row(0), QStringLiteral("Known|2200.3|2300.0|0.86|0.00|12.50"));
        EXPECT_EQ(row(1), QStringLiteral("Unknown|3000.0|--.--|--.--|--.--|--.--"));
    }
}

// A refused deletion or save says why.
TEST_F(FeedPageTest, DeleteBandSavesOnlyOnSuccessAndReportsARefusal)
{
    answerFeed(FeedState());
    const auto model = appData->frequencyBandModel();
    // Added first but sorted second: x2 starts at 1450, so row 1 of the table is x1 while entry 1
    // in the order of adding is x2. Deleting x1 proves that the row was traced back to the right
    // band.
    model->onBandAdded(band("x1", F_Feed1, 1500));
    model->onBandAdded(band("x2", F_Feed1, 1450));
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_ADMIN, F_Feed1);

    // Nothing selected: the buttons are on after the show but do nothing.
    size_t mark = callMark();
    QTest::mouseClick(page->deleteBandButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Feed", mark).empty());

    selectRow(page->bandTable(), 1);
    EXPECT_TRUE(page->deleteBandButton()->isEnabled());
    mark = callMark();
    QTest::mouseClick(page->deleteBandButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Feed", mark), (Methods{"DeleteFrequencyBand", "SaveConfiguration"}));
    EXPECT_EQ(sent<FeedProto::DeleteFrequencyBandRequest>("Feed", "DeleteFrequencyBand").back().id(), "x1");
    const auto save = sent<FeedProto::SaveConfigurationRequest>("Feed", "SaveConfiguration").back();
    // The band list is saved for F_FeedAll, not for the page's own feed as the other settings are.
    EXPECT_EQ(save.feed(), F_FeedAll);
    EXPECT_EQ(Items(save.items().begin(), save.items().end()), Items{FeedProto::CI_FrequencyBands});

    struct Case
    {
        // deleted and saved are the statuses given to the two calls, sent the calls then expected
        // and line the one error reported. A refused deletion must stop before the save.
        StatusCode deleted;
        StatusCode saved;
        Methods sent;
        QString line;
    } cases[] = {
        {ErrorNotFound, Success, {"DeleteFrequencyBand"}, "Frequency Band - No such band"},
        {Success, ErrorNotAllowed, {"DeleteFrequencyBand", "SaveConfiguration"},
         "Save configuration failed with error: Flash busy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        answerStatus("Feed", "DeleteFrequencyBand", c.deleted, "No such band");
        answerStatus("Feed", "SaveConfiguration", c.saved, "Flash busy");
        mark = callMark();
        ErrorDialogReader reader;
        QTest::mouseClick(page->deleteBandButton(), Qt::LeftButton);
        EXPECT_EQ(methods("Feed", mark), c.sent);
        ASSERT_EQ(reader.seen().size(), 1);
        EXPECT_EQ(reader.seen().front(),
                  (QStringList{"Failed to delete frequency band. The following errors occurred: <br>", c.line}));
    }

    // Clearing the selection turns the buttons off, although they are on after a show with nothing
    // selected: the change of selection decides, not its state alone.
    page->bandTable()->clearSelection();
    EXPECT_FALSE(page->deleteBandButton()->isEnabled());
    EXPECT_FALSE(page->editBandButton()->isEnabled());
}

TEST_F(FeedPageTest, AddAndEditOpenTheBandDialog)
{
    answerFeed(FeedState());
    appData->frequencyBandModel()->onBandAdded(band("k9", F_Feed4, 2000));
    auto page = showAs<FeedHardwarePanel>(Auth::USER_ROLE_FACTORY, F_Feed4);

    QTest::mouseClick(page->addBandButton(), Qt::LeftButton);
    auto dialogs = page->findChildren<FrequencyBandDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    // QPointer turns null once the dialog is destroyed, so the wait below sees that a rejected
    // dialog is deleted. It has to be gone before the next search, which expects exactly one.
    QPointer<FrequencyBandDialog> added = dialogs.front();
    EXPECT_TRUE(added->isVisible());
    EXPECT_EQ(added->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(added->band().id.isEmpty());
    EXPECT_TRUE(added->band().name.isEmpty());
    EXPECT_EQ(added->band().feed, F_Feed4);
    EXPECT_EQ(added->band().minFrequency, 0.0);
    added->reject();
    EXPECT_TRUE(waitUntil([&] { return added.isNull(); }, 5000));

    selectRow(page->bandTable(), 0);
    QTest::mouseClick(page->editBandButton(), Qt::LeftButton);
    dialogs = page->findChildren<FrequencyBandDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    QPointer<FrequencyBandDialog> edited = dialogs.front();
    EXPECT_EQ(edited->band(), band("k9", F_Feed4, 2000));
    EXPECT_EQ(edited->windowTitle(), "Edit Frequency Band");
    edited->reject();
    EXPECT_TRUE(waitUntil([&] { return edited.isNull(); }, 5000));
}

TEST_F(FeedPageTest, TheViewOffersEveryHardwarePage)
{
    // Panels are created directly, without showing the view, and qobject_cast gives null for a
    // panel of another class.
    SettingsView view(appData, SettingsView::PI_General);
    EXPECT_TRUE(qobject_cast<GeneralHardwarePanel *>(view.createPanel(SettingsView::PI_General)));
    EXPECT_TRUE(qobject_cast<DateTimeHardwarePanel *>(view.createPanel(SettingsView::PI_DateTime)));
    EXPECT_TRUE(qobject_cast<NetworkPanel *>(view.createPanel(SettingsView::PI_Network)));
    EXPECT_TRUE(qobject_cast<DehydratorHardwarePanel *>(view.createPanel(SettingsView::PI_Dehydrator)));
    const struct
    {
        SettingsView::PanelIndex index;
        Feed feed;
    } feeds[] = {{SettingsView::PI_Feed1, F_Feed1},
                 {SettingsView::PI_Feed2, F_Feed2},
                 {SettingsView::PI_Feed3, F_Feed3},
                 {SettingsView::PI_Feed4, F_Feed4}};
    for (const auto &f : feeds) {
        auto *page = qobject_cast<FeedHardwarePanel *>(view.createPanel(f.index));
        // ASSERT, since the next line uses the pointer.
        ASSERT_TRUE(page) << f.index;
        // The class is the same for all four indexes, so the feed number is what tells them apart.
        EXPECT_EQ(page->feed(), f.feed);
    }
}

} // namespace
