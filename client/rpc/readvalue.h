#pragma once

#include "core/status.h"

#include <optional>
#include <utility>

namespace Veltrane {

// One read of a value from the controller: the value, when the call went
// through and the controller gave it; none when the call failed or the
// controller refused it (a refused reply's out-values are not the
// controller's: they are neither shown nor sent back); and the call's result.
template <class T>
struct ReadValue
{
    std::optional<T> value;
    Core::Status status;
};

// Runs get(T &) -> Core::Status, a getter of a client service, once.
template <class T, class Get>
ReadValue<T> readValue(Get &&get)
{
    ReadValue<T> read;
    T value{};
    read.status = std::forward<Get>(get)(value);
    if (!read.status)
        read.value = std::move(value);
    return read;
}

} // namespace Veltrane
