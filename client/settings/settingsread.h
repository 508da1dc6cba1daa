#pragma once

#include "core/status.h"

namespace Veltrane {

// Reads through get (a getter taking a T&, returning its status) into a copy
// of value, and keeps the copy only when the call succeeded: a failed read
// leaves value at the default it was given.
template <typename T, typename Get>
void readSetting(T &value, Get get)
{
    T read = value;
    if (!get(read))
        value = read;
}

} // namespace Veltrane
