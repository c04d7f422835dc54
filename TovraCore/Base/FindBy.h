#pragma once

#include <algorithm>

namespace tovra {

/// The first element whose member equals `value`; null when there is none.
template <class Range, class Value, class Member>
auto *findBy(Range &range, Member member, const Value &value)
{
    const auto found = std::ranges::find_if(range, [&](const auto &element) { return element.*member == value; });
    return found == range.end() ? nullptr : &*found;
}

} // namespace tovra
