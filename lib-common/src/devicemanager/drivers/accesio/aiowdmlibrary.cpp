/*
 * Resolves the vendor's AIOWDM entry points at run time and forwards card calls through the
 * resolved pointers. loadLibrary() has to run first, and it leaves either the full set bound or
 * none of it. The pointers are written without a lock, so loading must finish before another
 * thread uses a wrapper.
 */
#include "devicemanager/drivers/accesio/aiowdmlibrary.h"
#include "devicemanager/drivers/vendorbinding_p.h"

namespace Veltrane {
namespace Common {

AiowdmLibrary::AiowdmLibrary(QObject *parent) : QLibrary(parent) {}

AiowdmLibrary::~AiowdmLibrary() = default;

bool AiowdmLibrary::loadLibrary()
{
    // A repeated call keeps the library that is already loaded and only binds the names again.
    if (!isLoaded())
        setFileName(QStringLiteral("aiowdm"));
    if (!load()) {
        unbind();
        return false;
    }
    VendorBinding binding(*this);
    binding.bind(m_getNumCards, "GetNumCards");
    binding.bind(m_waitForIrq, "WaitForIRQ");
    binding.bind(m_abortRequest, "AbortRequest");
    binding.bind(m_relInPortB, "RelInPortB");
    binding.bind(m_relOutPortB, "RelOutPortB");
    binding.bind(m_relInPort, "RelInPort");
    binding.bind(m_relOutPort, "RelOutPort");
    binding.bind(m_relInsw, "RelINSW");
    binding.bind(m_queryCardInfo, "QueryCardInfo");
    binding.bind(m_closeCard, "CloseCard");
    binding.bind(m_relInsb, "RelINSB");
    binding.bind(m_relOutPortL, "RelOutPortL");
    binding.bind(m_relInsl, "RelINSL");
    // One missing name discards those that did resolve; otherwise a partly bound library could
    // pass isBound(), which tests a single pointer.
    if (!binding.isComplete())
        unbind();
    return binding.isComplete();
}

bool AiowdmLibrary::isBound() const
{
    return m_getNumCards != nullptr;
}

void AiowdmLibrary::unbind()
{
    // Clears the pointers only and does not unload the library. A newly added entry point must be
    // reset here too.
    m_getNumCards = nullptr;
    m_waitForIrq = nullptr;
    m_abortRequest = nullptr;
    m_relInPortB = nullptr;
    m_relOutPortB = nullptr;
    m_relInPort = nullptr;
    m_relOutPort = nullptr;
    m_relInsw = nullptr;
    m_queryCardInfo = nullptr;
    m_closeCard = nullptr;
    m_relInsb = nullptr;
    m_relOutPortL = nullptr;
    m_relInsl = nullptr;
}

unsigned long AiowdmLibrary::getNumCards() const
{
    return m_getNumCards ? m_getNumCards() : 0;
}

unsigned long AiowdmLibrary::waitForIrq(unsigned long card) const
{
    // NotLoaded is non-zero and so reads as an interrupt; callers must check isBound() before they
    // wait.
    return m_waitForIrq ? m_waitForIrq(card) : NotLoaded;
}

unsigned long AiowdmLibrary::abortRequest(unsigned long card) const
{
    return m_abortRequest ? m_abortRequest(card) : NotLoaded;
}

unsigned long AiowdmLibrary::relInPortB(unsigned long card, unsigned long offset) const
{
    // Cut to a byte, NotLoaded becomes 0x55, which looks like an ordinary register value.
    return m_relInPortB ? m_relInPortB(card, offset) : NotLoaded;
}

unsigned long AiowdmLibrary::relOutPortB(unsigned long card, unsigned long offset,
                                         unsigned char value) const
{
    return m_relOutPortB ? m_relOutPortB(card, offset, value) : NotLoaded;
}

unsigned long AiowdmLibrary::relInPort(unsigned long card, unsigned long offset) const
{
    return m_relInPort ? m_relInPort(card, offset) : NotLoaded;
}

unsigned long AiowdmLibrary::relOutPort(unsigned long card, unsigned long offset,
                                        unsigned short value) const
{
    return m_relOutPort ? m_relOutPort(card, offset, value) : NotLoaded;
}

unsigned long AiowdmLibrary::relInsw(unsigned long card, unsigned long offset, unsigned long count,
                                     unsigned short *buffer) const
{
    // The buffer needs room for `count` words; it is left untouched while the pointer is null.
    return m_relInsw ? m_relInsw(card, offset, count, buffer) : NotLoaded;
}

} // namespace Common
} // namespace Veltrane
