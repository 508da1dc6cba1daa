#pragma once

#include "commonglobal.h"
#include "devicemanager/drivers/vendorcall.h"

#include <QtGlobal>
#include <QLibrary>

namespace Veltrane {
namespace Common {

// The ACCES I/O AIOWDM library ("aiowdm"), bound at run time. Every pointer
// stays null until loadLibrary() has bound all thirteen entry points; the
// wrappers answer NotLoaded (the card count 0) while their pointer is null.
// After loading, the wrappers may be called from any thread.
class VELTRANE_COMMON_EXPORT AiowdmLibrary : public QLibrary
{
public:
    // What every wrapper answers without a bound library.
    static constexpr unsigned long NotLoaded = 0xAA55;

    // The entry points, in the C calling convention (the vendor's header
    // names none).
    using GetNumCardsFunction = unsigned long(VELTRANE_CDECL *)();
    using WaitForIrqFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card);
    using AbortRequestFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card);
    using RelInPortBFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card,
                                                               unsigned long offset);
    using RelOutPortBFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card,
                                                                unsigned long offset,
                                                                unsigned char value);
    using RelInPortFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card,
                                                              unsigned long offset);
    using RelOutPortFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card,
                                                               unsigned long offset,
                                                               unsigned short value);
    using RelInswFunction = unsigned long(VELTRANE_CDECL *)(unsigned long card,
                                                            unsigned long offset,
                                                            unsigned long count,
                                                            unsigned short *buffer);

    explicit AiowdmLibrary(QObject *parent = nullptr);
    ~AiowdmLibrary() override;

    // Loads "aiowdm" and binds its entry points. A library that is missing or
    // lacks any entry point leaves every pointer null and answers false.
    bool loadLibrary();
    bool isBound() const;

    // Number of cards, indexed from 0.
    unsigned long getNumCards() const;
    // Blocks until the card interrupts: non-zero when it did, 0 when the wait
    // was aborted or failed.
    unsigned long waitForIrq(unsigned long card) const;
    // Releases a pending waitForIrq() of the card.
    unsigned long abortRequest(unsigned long card) const;
    unsigned long relInPortB(unsigned long card, unsigned long offset) const;
    unsigned long relOutPortB(unsigned long card, unsigned long offset, unsigned char value) const;
    unsigned long relInPort(unsigned long card, unsigned long offset) const;
    unsigned long relOutPort(unsigned long card, unsigned long offset, unsigned short value) const;
    // Reads `count` 16-bit words from one register into `buffer`.
    unsigned long relInsw(unsigned long card, unsigned long offset, unsigned long count,
                          unsigned short *buffer) const;

private:
    void unbind();

    GetNumCardsFunction m_getNumCards = nullptr;
    WaitForIrqFunction m_waitForIrq = nullptr;
    AbortRequestFunction m_abortRequest = nullptr;
    RelInPortBFunction m_relInPortB = nullptr;
    RelOutPortBFunction m_relOutPortB = nullptr;
    RelInPortFunction m_relInPort = nullptr;
    RelOutPortFunction m_relOutPort = nullptr;
    RelInswFunction m_relInsw = nullptr;
    // Never called; required for the binding to count as complete.
    QFunctionPointer m_queryCardInfo = nullptr;
    QFunctionPointer m_closeCard = nullptr;
    QFunctionPointer m_relInsb = nullptr;
    QFunctionPointer m_relOutPortL = nullptr;
    QFunctionPointer m_relInsl = nullptr;
};

} // namespace Common
} // namespace Veltrane
