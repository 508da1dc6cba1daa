#pragma once

#include <QLibrary>

namespace Veltrane {
namespace Common {

// Binds the entry points of a vendor library loaded at run time. A library
// that lacks any of them counts as not loaded: the caller then clears every
// pointer, so no call reaches a half-bound library.
class VendorBinding
{
public:
    explicit VendorBinding(QLibrary &library) : m_library(library) {}

    template <typename Function>
    void bind(Function &pointer, const char *symbol)
    {
        pointer = reinterpret_cast<Function>(m_library.resolve(symbol));
        m_complete = m_complete && pointer;
    }

    bool isComplete() const { return m_complete; }

private:
    QLibrary &m_library;
    bool m_complete = true;
};

} // namespace Common
} // namespace Veltrane
