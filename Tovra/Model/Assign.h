#pragma once

#include <utility>

namespace tovra {

/// Sets the field and tells whether that changed it, so that a setter signals real changes only.
template <class T>
bool assign(T &field, std::type_identity_t<T> value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace tovra
