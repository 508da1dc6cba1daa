// A fake AIOWDM library: simulated ACCES I/O cards behind the entry points
// that the ACCES I/O driver binds. Built twice: complete, and without
// "RelINSL" (FAKE_AIOWDM_PARTIAL).
#include "fakes/fakeaiowdm.h"

#include "devicemanager/drivers/accesio/aiowdmlibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

// C linkage keeps the symbol names unmangled, so they can be looked up in the loaded library by
// their plain names, and the default visibility keeps them exported even when the build hides
// symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// An entry point of the library, in its calling convention.
#define FAKE_ENTRY(type) FAKE_EXPORT type VELTRANE_CDECL

using Veltrane::Common::AiowdmLibrary;

namespace {

constexpr unsigned long StatusRegister = 4;
// Answers a status read once the queued values are used up, so a test queues only the readings it
// cares about.
constexpr uint8_t StatusIdle = 0x0C;

// State of one simulated card. The log holds each access as text, status and fifo are consumed
// from the front by reads, and the counters drive the interrupt wait.
struct Card
{
    std::vector<std::string> log;
    std::deque<uint8_t> status;
    std::deque<uint16_t> fifo;
    // Raised but not yet consumed. An interrupt raised before the wait is kept and ends the next
    // one, unlike an abort.
    int interrupts = 0;
    // Threads inside the interrupt wait, past any hold at its entry.
    int waiters = 0;
    bool holdEntry = false;
    // Only ever grows. A wait compares it with the value it saw on entry, so an abort affects only
    // waits already begun.
    unsigned long aborts = 0;
    int failures = 0;
    int failed = 0;
    // Writes that block, in the exact text of the log, such as "out 4 00".
    std::set<std::string> heldWrites;
};

// Control methods called by the tests and entry points called by driver threads meet here on one
// mutex and one condition variable. Each change that could end a wait is followed by notify_all,
// because the threads sleeping on that variable wait for different conditions, and waking just one
// might wake the wrong one.
class Fake final : public FakeAiowdm
{
public:
    void reset(int count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cards are never erased: a pending wait holds its card. Such waits
        // end as aborted.
        for (auto &entry : cards) {
            Card &card = entry.second;
            card.log.clear();
            card.status.clear();
            card.fifo.clear();
            card.interrupts = 0;
            card.failures = 0;
            card.failed = 0;
            card.holdEntry = false;
            card.heldWrites.clear();
            // The count of waiters is not zeroed with the rest: each pending wait takes itself off
            // when it returns, and a zeroed count would then go negative.
            ++card.aborts;
        }
        cardCount = count;
        changed.notify_all();
    }

    void setCardCount(int count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cardCount = count;
    }

    void queueStatus(unsigned long card, const std::vector<uint8_t> &values) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cards[card].status.insert(cards[card].status.end(), values.begin(), values.end());
    }

    void queueFifo(unsigned long card, const std::vector<uint16_t> &words) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cards[card].fifo.insert(cards[card].fifo.end(), words.begin(), words.end());
    }

    void raiseInterrupt(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++cards[card].interrupts;
        changed.notify_all();
    }

    void holdWaitEntry(unsigned long card, bool hold) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cards[card].holdEntry = hold;
        changed.notify_all();
    }

    void failWait(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++cards[card].failures;
        changed.notify_all();
    }

    int failedWaits(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cards[card].failed;
    }

    void holdWrite(unsigned long card, const std::string &access, bool hold) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (hold)
            cards[card].heldWrites.insert(access);
        else
            cards[card].heldWrites.erase(access);
        changed.notify_all();
    }

    void echoAccesses(bool on) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        echo = on;
    }

    bool waitForIrqPending(unsigned long card, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before sleeping and again at the timeout, so a wait already
        // pending returns true at once.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return cards[card].waiters > 0; });
    }

    bool irqPending(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cards[card].waiters > 0;
    }

    bool waitForAccess(unsigned long card, const std::string &access, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Matches entries already in the log too. To wait for a new access, clear the log before
        // triggering it.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            const std::vector<std::string> &log = cards[card].log;
            return std::find(log.begin(), log.end(), access) != log.end();
        });
    }

    std::vector<std::string> accesses(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cards[card].log;
    }

    void clearAccesses(unsigned long card) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cards[card].log.clear();
    }

    // Logs one access of a card; the caller holds the mutex.
    template <typename... Args>
    Card &access(unsigned long card, const char *format, Args... args)
    {
        // Long enough for the longest entry: "insw " with two 20-digit numbers and a space takes
        // 46 characters.
        char text[64];
        std::snprintf(text, sizeof text, format, args...);
        // Creates the card on first use, whatever the card count, so accesses to a card that is
        // not counted are logged as well.
        Card &state = cards[card];
        state.log.emplace_back(text);
        if (echo)
            std::fprintf(stderr, "aiowdm: %s\n", text);
        changed.notify_all();
        return state;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool echo = false;
    int cardCount = 0;
    // A map keeps references to its elements valid when others are inserted. The entry points rely
    // on this, as they keep a Card reference while a wait releases the mutex.
    std::map<unsigned long, Card> cards;
};

// Never destroyed: driver threads may call in while the process exits.
Fake &fake()
{
    static Fake *instance = new Fake;
    return *instance;
}

} // namespace

FAKE_EXPORT FakeAiowdm *fakeAiowdm()
{
    return &fake();
}

FAKE_ENTRY(unsigned long) GetNumCards()
{
    std::lock_guard<std::mutex> lock(fake().mutex);
    return static_cast<unsigned long>(fake().cardCount);
}

FAKE_ENTRY(unsigned long) WaitForIRQ(unsigned long card)
{
    Fake &f = fake();
    std::unique_lock<std::mutex> lock(f.mutex);
    // Logged before the card number is checked and before any hold, so a refused or held wait is
    // visible in the log.
    Card &state = f.access(card, "wait");
    if (card >= static_cast<unsigned long>(f.cardCount))
        return 0;
    f.changed.wait(lock, [&] { return !state.holdEntry; });
    // Taken after the hold, so an abort that arrives during it is lost. For example, with aborts
    // at 0, an abort while held makes it 1; the wait then starts from 1 and needs a second abort,
    // to 2, to end.
    const unsigned long aborts = state.aborts;
    ++state.waiters;
    f.changed.notify_all();
    f.changed.wait(lock, [&] {
        return state.interrupts > 0 || state.aborts != aborts || state.failures > 0;
    });
    --state.waiters;
    f.changed.notify_all();
    // A failure is checked first, so it is consumed and counted even if an abort arrived as well.
    // Both return 0, and only the failed count tells them apart.
    if (state.failures > 0) {
        --state.failures;
        ++state.failed;
        return 0;
    }
    if (state.aborts != aborts)
        return 0;
    // Neither a failure nor an abort ended the wait, so at least one interrupt is there to
    // consume. An aborted wait leaves its interrupts for the next one.
    --state.interrupts;
    return 1;
}

FAKE_ENTRY(unsigned long) AbortRequest(unsigned long card)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    ++f.access(card, "abort").aborts;
    f.changed.notify_all();
    return 0;
}

FAKE_ENTRY(unsigned long) RelInPortB(unsigned long card, unsigned long offset)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    Card &state = f.access(card, "in %lu", offset);
    if (offset != StatusRegister)
        return 0;
    if (state.status.empty())
        return StatusIdle;
    const uint8_t value = state.status.front();
    state.status.pop_front();
    return value;
}

FAKE_ENTRY(unsigned long) RelOutPortB(unsigned long card, unsigned long offset, unsigned char value)
{
    Fake &f = fake();
    std::unique_lock<std::mutex> lock(f.mutex);
    Card &state = f.access(card, "out %lu %02X", offset, unsigned(value));
    // A copy, because the log can be cleared or grow while the wait below releases the mutex.
    const std::string access = state.log.back();
    // The write is already logged when it blocks, so a test can see that the thread has arrived,
    // act, and then release it.
    f.changed.wait(lock, [&] { return state.heldWrites.count(access) == 0; });
    return 0;
}

FAKE_ENTRY(unsigned long) RelInPort(unsigned long card, unsigned long offset)
{
    std::lock_guard<std::mutex> lock(fake().mutex);
    fake().access(card, "inw %lu", offset);
    return 0;
}

FAKE_ENTRY(unsigned long) RelOutPort(unsigned long card, unsigned long offset, unsigned short value)
{
    std::lock_guard<std::mutex> lock(fake().mutex);
    fake().access(card, "outw %lu %04X", offset, unsigned(value));
    return 0;
}

FAKE_ENTRY(unsigned long) RelINSW(unsigned long card, unsigned long offset, unsigned long count,
                                  unsigned short *buffer)
{
    std::lock_guard<std::mutex> lock(fake().mutex);
    Card &state = fake().access(card, "insw %lu %lu", offset, count);
    // Fills the whole buffer even when the queue runs short: three queued words and a count of
    // five give those three, then two zeros.
    for (unsigned long i = 0; i < count; ++i) {
        buffer[i] = 0;
        if (!state.fifo.empty()) {
            buffer[i] = state.fifo.front();
            state.fifo.pop_front();
        }
    }
    return 0;
}

// Bound by the driver and never called.
FAKE_ENTRY(unsigned long) QueryCardInfo(long, unsigned long *, unsigned long *, unsigned long *,
                                        char *, unsigned long *)
{
    // Leaves the output arguments untouched.
    return 0;
}

FAKE_ENTRY(unsigned long) CloseCard(unsigned long)
{
    return 0;
}

FAKE_ENTRY(unsigned long) RelINSB(unsigned long, unsigned long, unsigned long, unsigned char *)
{
    return 0;
}

FAKE_ENTRY(unsigned long) RelOutPortL(unsigned long, unsigned long, unsigned long)
{
    return 0;
}

#ifndef FAKE_AIOWDM_PARTIAL
FAKE_ENTRY(unsigned long) RelINSL(unsigned long, unsigned long, unsigned long, unsigned long *)
{
    return 0;
}
#endif

// The driver calls what it binds with the types it binds.
static_assert(std::is_same<decltype(&GetNumCards), AiowdmLibrary::GetNumCardsFunction>::value, "");
// An extern "C" symbol carries no parameter types, so a lookup by name cannot notice a differing
// signature. These checks turn a mismatch into a build error.
static_assert(std::is_same<decltype(&WaitForIRQ), AiowdmLibrary::WaitForIrqFunction>::value, "");
static_assert(std::is_same<decltype(&AbortRequest), AiowdmLibrary::AbortRequestFunction>::value, "");
static_assert(std::is_same<decltype(&RelInPortB), AiowdmLibrary::RelInPortBFunction>::value, "");
static_assert(std::is_same<decltype(&RelOutPortB), AiowdmLibrary::RelOutPortBFunction>::value, "");
static_assert(std::is_same<decltype(&RelInPort), AiowdmLibrary::RelInPortFunction>::value, "");
static_assert(std::is_same<decltype(&RelOutPort), AiowdmLibrary::RelOutPortFunction>::value, "");
static_assert(std::is_same<decltype(&RelINSW), AiowdmLibrary::RelInswFunction>::value, "");
