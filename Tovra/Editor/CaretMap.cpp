#include "Tovra/Editor/CaretMap.h"

#include <algorithm>

namespace tovra {

namespace {

/// How many kept characters lie between two marks: a mapping reads about as many.
constexpr qsizetype markSpacing = 1024;

} // namespace

CaretMap::CaretMap(QStringView before, QStringView after)
{
    std::vector<Mark> marks{{}};
    Mark last;
    qsizetype position = 0, next = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QChar unit = before[i];
        // The CR of a CR LF takes no position of its own.
        if (unit == u'\r' && i + 1 < before.size() && before[i + 1] == u'\n')
            continue;
        ++position;
        if (!keeps(unit))
            continue;
        while (next < after.size() && !keeps(after[next]))
            ++next;
        if (next == after.size() || after[next].toUpper() != unit.toUpper())
            return;
        if (last.kept > 0 && last.kept % markSpacing == 0)
            marks.push_back(last);
        last = {position, last.kept + 1, ++next};
    }
    if (std::any_of(after.begin() + next, after.end(), keeps))
        return;
    marks.push_back({position, last.kept, last.offset});
    m_marks = std::move(marks);
}

std::optional<qsizetype> CaretMap::map(qsizetype position, QStringView rest, bool followsKept, QStringView after) const
{
    if (m_marks.empty() || position > m_marks.back().position)
        return std::nullopt;
    // The first mark at or after the position, counted back from, since the text before the position may be gone.
    const Mark &mark = *std::ranges::lower_bound(m_marks, position, {}, &Mark::position);
    qsizetype passed =
        std::count_if(rest.begin(), rest.begin() + std::min(mark.position - position, rest.size()), keeps);
    qsizetype found = mark.offset;
    if (passed > 0) {
        for (; passed > 0; --found)
            passed -= keeps(after[found - 1]);
        while (found > 0 && !keeps(after[found - 1]))
            --found;
    }
    const bool leadsAWord = !rest.isEmpty() && keeps(rest.front()) && !followsKept;
    while (leadsAWord && found < after.size() && !keeps(after[found]))
        ++found;
    return found;
}

} // namespace tovra
