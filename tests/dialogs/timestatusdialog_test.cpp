/*
 * Checks the dialog that shows the controller's three time synchronization texts, against a fake
 * controller with scripted replies. The fixture scripts one GetTimeStatus reply and an event
 * stream; the tests then connect, start or stop the channel's streams and read the tabs through
 * one helper. Texts come in two ways: by a load, when the streams start or the dialog is made on a
 * live connection, and by an event pushed later. A failed or refused load clears the texts, while
 * stopping the streams leaves them. The last test, without the fixture, covers the choice of a
 * fixed-width font.
 */
#include "formdialogtest.h"

#include "dialogs/timestatusdialog.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include "nv-system.pb.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTabWidget>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string systemEvents = ClientTest::path("System", "GetEvents");

// Columns line up: "i", "W" and each digit take the same width.
bool equalAdvances(const QFont &font)
{
    // In a proportional font "i" is narrower than "W", so the first character compared already
    // ends the loop there.
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('W'));
    for (const QChar c : QStringLiteral("i0123456789"))
        if (metrics.horizontalAdvance(c) != width)
            return false;
    return true;
}

class TimeStatusDialogTest : public DialogTest
{
protected:
    TimeStatusDialogTest()
    {
        addService<SystemClientService>();
        // Set before a dialog exists, because one made on a live connection loads in its
        // constructor.
        script("System", "GetTimeStatus",
               "sources: \"^* ntp1  2  6  377\\n^- ntp2  3  6  377\" sourcestats: \"ntp1  12  7\" "
               "tracking: \"Reference ID : 0A000001 (<b>ntp1</b>)\\nStratum : 3\"");
        fake.eventStream(systemEvents);
    }

    // The streams end here, while the channel and the fake that the base class holds still exist.
    ~TimeStatusDialogTest() override { appData->channel()->stopAsyncStreams(); }

    // Tab titles with their texts, in tab order.
    static QStringList pages(TimeStatusDialog &dialog)
    {
        auto *tabs = dialog.findChild<QTabWidget *>();
        QStringList list;
        // Without a tab widget the list stays empty, so a comparison fails instead of
        // dereferencing null. Each page is itself a label.
        for (int i = 0; tabs && i < tabs->count(); ++i)
            list << tabs->tabText(i) + QStringLiteral(": ") + qobject_cast<QLabel *>(tabs->widget(i))->text();
        return list;
    }
};

} // namespace

TEST_F(TimeStatusDialogTest, EmptyUntilTheStreamsStartThenTheControllersTexts)
{
    TimeStatusDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time Synchronization Status"));
    EXPECT_EQ(dialog.size(), QSize(640, 240));
    EXPECT_EQ(pages(dialog), (QStringList{"Tracking: ", "Source Statistics: ", "Sources: "}));
    EXPECT_EQ(fake.callCount(path("System", "GetTimeStatus")), 0);

    ASSERT_TRUE(connectAndWait());
    appData->channel()->startAsyncStreams();
    // Read without waiting: the load has finished by the time startAsyncStreams() returns.
    EXPECT_EQ(pages(dialog),
              (QStringList{"Tracking: Reference ID : 0A000001 (<b>ntp1</b>)\nStratum : 3",
                           "Source Statistics: ntp1  12  7", "Sources: ^* ntp1  2  6  377\n^- ntp2  3  6  377"}));
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText); // "<b>" shows as it is
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        EXPECT_TRUE(equalAdvances(label->font())) << QFontInfo(label->font()).family().toStdString();
    }

    // An event replaces all three at once, whatever tab is current.
    ASSERT_TRUE(fake.waitForOpenStreams(systemEvents, 1));
    // Makes Sources current, so the change awaited in Tracking happens on a hidden page.
    dialog.findChild<QTabWidget *>()->setCurrentIndex(2);
    System::Event event;
    event.set_type(System::Event::TimeStatus);
    event.mutable_timestatus()->set_sources("S");
    event.mutable_timestatus()->set_sourcestats("T");
    event.mutable_timestatus()->set_tracking("R");
    fake.push(systemEvents, event);
    ASSERT_TRUE(waitUntil([&] { return pages(dialog).first() == QStringLiteral("Tracking: R"); }));
    EXPECT_EQ(pages(dialog), (QStringList{"Tracking: R", "Source Statistics: T", "Sources: S"}));

    // Stopped streams keep the texts; a failed load on the next start empties them.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(pages(dialog).last(), QStringLiteral("Sources: S"));
    fake.fail(path("System", "GetTimeStatus"), grpc::StatusCode::PERMISSION_DENIED);
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(pages(dialog), (QStringList{"Tracking: ", "Source Statistics: ", "Sources: "}));

    // So does a refused one, whatever texts it carries.
    appData->channel()->stopAsyncStreams();
    // A good load comes first: the pages are blank from the failure above, so a refusal's clearing
    // could not be seen without new texts.
    script("System", "GetTimeStatus", "sources: \"S\" sourcestats: \"T\" tracking: \"R\"");
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(pages(dialog).first(), QStringLiteral("Tracking: R"));
    appData->channel()->stopAsyncStreams();
    // Here the call itself succeeds and the refusal is in the reply's status, unlike the failed
    // call above.
    script("System", "GetTimeStatus",
           "status { code: 3 description: \"busy\" } sources: \"old\" sourcestats: \"old\" tracking: \"old\"");
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(pages(dialog), (QStringList{"Tracking: ", "Source Statistics: ", "Sources: "}));
}

TEST_F(TimeStatusDialogTest, LoadsAtOnceWhenConnected)
{
    ASSERT_TRUE(connectAndWait());
    TimeStatusDialog dialog(appData);
    // The constructor makes the one call; the dialog is not even shown.
    EXPECT_EQ(fake.callCount(path("System", "GetTimeStatus")), 1);
    EXPECT_EQ(pages(dialog)[1], QStringLiteral("Source Statistics: ntp1  12  7"));
    EXPECT_EQ(dialog.findChild<QTabWidget *>()->currentIndex(), 0);
}

// A family that resolves to a proportional font gives way to one whose
// columns line up ("DejaVu Sans" and its mono twin come with the set-up).
TEST(TimeStatusDialogFont, AProportionalFamilyFallsBackToEqualAdvances)
{
    // The starting condition: if this family already had equal advances, the next check would pass
    // without any fallback.
    ASSERT_FALSE(equalAdvances(QFont(QStringLiteral("DejaVu Sans"))));
    EXPECT_TRUE(equalAdvances(TimeStatusDialog::monospaceFont(QStringLiteral("DejaVu Sans"))));
    EXPECT_TRUE(equalAdvances(TimeStatusDialog::monospaceFont()));
}
