// The power-event filter: Windows power broadcasts (parsed on every
// platform) and the login manager's sleep signal become suspend and resume.
#include "ui/nativeeventfilter.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Veltrane;
using Message = NativeEventFilter::WindowsMessage;

namespace {

// One row of the table: an event as it is handed to the filter, and how often each signal must
// fire for that event alone.
struct PowerCase
{
    const char *eventType;
    quint32 message;
    // Counts only together with the two fields above: 4 with message 0x218 gives one suspend, 4
    // with 0x0010 gives none.
    quintptr wParam;
    int suspends;
    int resumes;
};

} // namespace

TEST(NativeEventFilter, PowerBroadcastsBecomeSuspendAndResume)
{
    const PowerCase cases[] = {
        {"windows_generic_MSG", 0x218, 4, 1, 0},  // PBT_APMSUSPEND
        {"windows_generic_MSG", 0x218, 7, 0, 1},  // PBT_APMRESUMESUSPEND
        {"windows_generic_MSG", 0x218, 18, 0, 1}, // PBT_APMRESUMEAUTOMATIC
        {"windows_generic_MSG", 0x218, 10, 0, 0}, // PBT_APMPOWERSTATUSCHANGE
        {"windows_generic_MSG", 0x0010, 4, 0, 0}, // WM_CLOSE
        {"windows_dispatcher_MSG", 0x218, 4, 0, 0},
        {"xcb_generic_event_t", 0x218, 4, 0, 0},
    };
    NativeEventFilter filter;
    for (const PowerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.eventType << " " << c.message << " " << c.wParam);
        // New spies for each row start from zero although the filter is shared, so the row with
        // wParam 18 expects one resume, not two after the row with 7.
        QSignalSpy suspends(&filter, &NativeEventFilter::apmSuspend);
        QSignalSpy resumes(&filter, &NativeEventFilter::apmResume);
        // Filled by position: the message number and wParam must stay second and third.
        Message message{nullptr, c.message, c.wParam, 0, 0, 0, 0};
        // An arbitrary non-zero value, so that a filter writing even 0 to the result is noticed.
        // Returning false lets Qt go on handling the event.
        long result = 12345;
        EXPECT_FALSE(filter.nativeEventFilter(c.eventType, &message, &result));
        EXPECT_EQ(result, 12345);
        EXPECT_EQ(suspends.size(), c.suspends);
        EXPECT_EQ(resumes.size(), c.resumes);
    }
}

TEST(NativeEventFilter, OtherPlatformsEventsAreNeverRead)
{
    NativeEventFilter filter;
    QSignalSpy suspends(&filter, &NativeEventFilter::apmSuspend);
    long result = 0;
    // The right type with a null message: reading it would crash the test.
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", nullptr, &result));
    // A pointer that must not be dereferenced for a foreign event type.
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", reinterpret_cast<void *>(0x10), &result));
    EXPECT_EQ(suspends.size(), 0);
}

TEST(NativeEventFilter, LoginManagerSleepSignalsSuspendThenResume)
{
    // Declared before the filter, to catch what its constructor logs.
    Veltrane::Test::LogCapture log;
    NativeEventFilter filter; // with or without a system bus: nothing logged
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();

    // One list for both signals, since two separate spies would count them but not show their
    // order.
    QStringList order;
    QObject::connect(&filter, &NativeEventFilter::apmSuspend, [&] { order << "suspend"; });
    QObject::connect(&filter, &NativeEventFilter::apmResume, [&] { order << "resume"; });
    filter.onPrepareForSleep(true);
    filter.onPrepareForSleep(false);
    EXPECT_EQ(order, (QStringList{"suspend", "resume"}));
}
