#pragma once

#include "core/status.h"

namespace Veltrane {

// Reads through get (a getter taking a T&, returning its status) into a copy
// of value, and keeps the copy only when the call succeeded: a failed read
// (or a refused one) leaves value at the default it was given. Returns the
// call's status.
template <typename T, typename Get>
Core::Status readSetting(T &value, Get get)
{
    T read = value;
    const Core::Status status = get(read);
    if (!status)
        value = read;
    return status;
}

} // namespace Veltrane
