#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace tovra {

/// The positions of the items in the order of their keys, each key once: of two items with one key, the first counts.
/// A list that is sorted already, as a draft keeps its grants, costs one pass, and one with a few entries after a
/// sorted run little more.
template <class Item, class Key>
std::vector<size_t> sortedIndex(const std::vector<Item> &items, Key Item::*key)
{
    std::vector<size_t> index(items.size());
    for (size_t position = 0; position < items.size(); ++position)
        index[position] = position;
    const auto keyAt = [&](size_t position) -> const Key & { return items[position].*key; };
    const auto before = [&](size_t left, size_t right) { return keyAt(left) < keyAt(right); };
    // A draft's list is often the sorted one that was loaded with a few entries added at its end: only those are
    // sorted, and then merged in.
    const auto unsorted =
        std::ranges::adjacent_find(index, [&](size_t left, size_t right) { return !before(left, right); });
    if (unsorted == index.end())
        return index;
    const auto tail = unsorted + 1;
    std::stable_sort(tail, index.end(), before);
    std::inplace_merge(index.begin(), tail, index.end(), before);
    const auto same = [&](size_t left, size_t right) { return !before(left, right); };
    index.erase(std::ranges::unique(index, same).begin(), index.end());
    return index;
}

/// The item of the key in a list through its `sortedIndex`, or none.
template <class Item, class Key>
const Item *findSorted(const std::vector<Item> &items, const std::vector<size_t> &index, Key Item::*key,
                       const Key &wanted)
{
    const auto found = std::ranges::lower_bound(index, wanted, std::less(),
                                                [&](size_t position) -> const Key & { return items[position].*key; });
    return found != index.end() && !(wanted < items[*found].*key) ? &items[*found] : nullptr;
}

/// Calls `visit(before, after)` for each key of either list, in the order of the keys, with that key's item in each
/// list or null where the list lacks it. Of two items with one key in one list, the first counts.
template <class Item, class Key, class Visit>
void forEachPair(const std::vector<Item> &from, const std::vector<Item> &to, Key Item::*key, Visit visit)
{
    const std::vector<size_t> before = sortedIndex(from, key), after = sortedIndex(to, key);
    auto left = before.begin(), right = after.begin();
    while (left != before.end() || right != after.end()) {
        if (left != before.end() && right != after.end() && from[*left].*key == to[*right].*key)
            visit(&from[*left++], &to[*right++]);
        else if (right == after.end() || (left != before.end() && from[*left].*key < to[*right].*key))
            visit(&from[*left++], static_cast<const Item *>(nullptr));
        else if (left == before.end() || to[*right].*key < from[*left].*key)
            visit(static_cast<const Item *>(nullptr), &to[*right++]);
        else
            visit(&from[*left++], &to[*right++]);
    }
}

} // namespace tovra
