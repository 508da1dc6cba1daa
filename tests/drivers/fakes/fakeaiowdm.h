#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test control of the fake AIOWDM library: a set of simulated ACCES I/O cards
// that log their register accesses, answer scripted status values and FIFO
// words, and block WaitForIRQ until the test raises an interrupt or
// AbortRequest releases the wait pending at that moment (an abort with no
// wait pending is lost, as on a real card). Reached through the library's
// exported "fakeAiowdm".
class FakeAiowdm
{
public:
    // Forgets every card's state and sets the number of cards.
    virtual void reset(int cards) = 0;
    virtual void setCardCount(int cards) = 0;
    // Values the status register (offset 4) answers next; 0x0C (FIFO empty,
    // not busy) once they are used up.
    virtual void queueStatus(unsigned long card, const std::vector<uint8_t> &values) = 0;
    // Words the FIFO (offset 0) gives next; zeros once they are used up.
    virtual void queueFifo(unsigned long card, const std::vector<uint16_t> &words) = 0;
    virtual void raiseInterrupt(unsigned long card) = 0;
    // While held, WaitForIRQ stops after logging "wait" and before it starts
    // waiting: an abort in that gap is lost.
    virtual void holdWaitEntry(unsigned long card, bool hold) = 0;
    // The WaitForIRQ of the card pending now (or the next one) fails: it
    // answers 0, as when the driver gives up the wait. A failure wins over
    // an abort that reaches the same wait.
    virtual void failWait(unsigned long card) = 0;
    // How many WaitForIRQ calls of the card failed by failWait() since the reset.
    virtual int failedWaits(unsigned long card) = 0;
    // While held, a RelOutPortB of the card that logs `access` ("out 4 00")
    // stops after logging until released.
    virtual void holdWrite(unsigned long card, const std::string &access, bool hold) = 0;
    // Writes every access from now on to standard error as well, as
    // "aiowdm: " and the access.
    virtual void echoAccesses(bool echo) = 0;
    // Waits up to `timeoutMs` for a WaitForIRQ of the card to be pending.
    virtual bool waitForIrqPending(unsigned long card, int timeoutMs) = 0;
    virtual bool irqPending(unsigned long card) = 0;
    // Waits up to `timeoutMs` for an access (as accesses() spells it).
    virtual bool waitForAccess(unsigned long card, const std::string &access, int timeoutMs) = 0;
    // The accesses in order: "out 4 00", "in 4", "outw 2 3030", "inw 2",
    // "insw 0 2048", "wait" and "abort" (offsets decimal, values hexadecimal).
    virtual std::vector<std::string> accesses(unsigned long card) = 0;
    virtual void clearAccesses(unsigned long card) = 0;

protected:
    ~FakeAiowdm() = default;
};

using FakeAiowdmEntry = FakeAiowdm *(*)();
