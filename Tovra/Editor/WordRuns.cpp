#include "Tovra/Editor/WordRuns.h"

#include "TovraCore/SQL/Scanner.h"

#include <algorithm>
#include <cstring>

namespace tovra {

namespace {

constexpr qsizetype stretchLength = 4096;

using Lanes = quint16 __attribute__((vector_size(16)));

/// Of eight units from the one at `at`: all bits set in the lane of each that can be part of a word, as
/// `SQLScanner::isWordUnit` tells, and none in the others.
Lanes wordLanes(const char16_t *at)
{
    Lanes units;
    std::memcpy(&units, at, sizeof units);
    const Lanes folded = units | 0x20;
    const auto isWord =
        (folded - 'a' <= 'z' - 'a') | (units - '0' <= 9) | (units == '_') | (units == '$') | (units >= 128);
    Lanes lanes;
    std::memcpy(&lanes, &isWord, sizeof lanes);
    return lanes;
}

bool allAreWordUnits(QStringView text, qsizetype at)
{
    const Lanes isWord = wordLanes(text.utf16() + at);
    quint64 halves[2];
    std::memcpy(halves, &isWord, sizeof halves);
    return (halves[0] & halves[1]) == ~quint64(0);
}

/// How many units of the text can't be part of a word. Each lane counts no more than a stretch's units.
qsizetype countNotWordUnits(QStringView text)
{
    Lanes counts{};
    qsizetype at = 0;
    for (; at + 8 <= text.size(); at += 8)
        counts += ~wordLanes(text.utf16() + at) & 1;
    qsizetype total = 0;
    for (int lane = 0; lane < 8; ++lane)
        total += counts[lane];
    for (; at < text.size(); ++at)
        total += !SQLScanner::isWordUnit(text[at]);
    return total;
}

} // namespace

qsizetype wordUnitsAfter(QStringView text, qsizetype from)
{
    while (from + 8 <= text.size() && allAreWordUnits(text, from))
        from += 8;
    while (from < text.size() && SQLScanner::isWordUnit(text[from]))
        ++from;
    return from;
}

qsizetype wordUnitsBefore(QStringView text, qsizetype to)
{
    while (to >= 8 && allAreWordUnits(text, to - 8))
        to -= 8;
    while (to > 0 && SQLScanner::isWordUnit(text[to - 1]))
        --to;
    return to;
}

WordRuns::WordRuns(const QString &content, const std::vector<qsizetype> &softBreaks)
    : m_content(content), m_softBreaks(softBreaks)
{}

void WordRuns::fit(qsizetype length)
{
    if (length < m_length) {
        // Only a new text takes units away without an edit, so what is left is read again.
        std::erase_if(m_stretches, [&](const Stretch &each) { return each.start >= length; });
        if (!m_stretches.empty())
            m_stretches.back().notWordUnits = -1;
    }
    for (; m_length < length; m_length = std::min(length, m_length + stretchLength))
        m_stretches.push_back({m_length, -1});
    m_length = length;
}

void WordRuns::follow(qsizetype position, qsizetype removed, qsizetype added)
{
    const qsizetype length = m_content.size();
    fit(length - added + removed);
    // The stretches that the edit touches become one, which is parted anew and read at once.
    const size_t first = stretchAt(position), last = stretchAt(position + removed);
    const qsizetype start = first < m_stretches.size() ? m_stretches[first].start : 0;
    const qsizetype end = (last < m_stretches.size() ? endOf(last) : 0) - removed + added;
    const qsizetype shift = added - removed;
    // In parts of about the same length, so that typing in one place adds no short ones.
    const qsizetype count = (end - start + stretchLength - 1) / stretchLength;
    std::vector<Stretch> parts;
    for (qsizetype part = 0; part < count; ++part) {
        const qsizetype at = start + (end - start) * part / count, partEnd = start + (end - start) * (part + 1) / count;
        parts.push_back({at, countNotWordUnits(QStringView(m_content).sliced(at, partEnd - at))});
    }
    const auto after = m_stretches.erase(m_stretches.begin() + qsizetype(std::min(first, m_stretches.size())),
                                         m_stretches.begin() + qsizetype(std::min(last + 1, m_stretches.size())));
    for (auto each = m_stretches.insert(after, parts.begin(), parts.end()) + qsizetype(parts.size());
         each != m_stretches.end(); ++each)
        each->start += shift;
    m_length = length;
}

size_t WordRuns::stretchAt(qsizetype position) const
{
    const auto found = std::ranges::upper_bound(m_stretches, position, {}, &Stretch::start);
    return size_t(std::max<qsizetype>(found - m_stretches.begin() - 1, 0));
}

qsizetype WordRuns::endOf(size_t stretch) const
{
    return stretch + 1 < m_stretches.size() ? m_stretches[stretch + 1].start : m_length;
}

bool WordRuns::isClean(size_t stretch)
{
    Stretch &each = m_stretches[stretch];
    const qsizetype end = endOf(stretch);
    if (each.notWordUnits < 0)
        each.notWordUnits = countNotWordUnits(QStringView(m_content).sliced(each.start, end - each.start));
    // Soft breaks are spaces, none of which is part of a word.
    const auto breaks = std::ranges::lower_bound(m_softBreaks, end) - std::ranges::lower_bound(m_softBreaks, each.start);
    return each.notWordUnits == breaks;
}

bool WordRuns::standsInAWord(qsizetype soft) const
{
    return soft > 0 && soft + 1 < m_content.size() && SQLScanner::isWordUnit(m_content[soft - 1])
           && SQLScanner::isWordUnit(m_content[soft + 1]);
}

bool WordRuns::partsAWord(qsizetype position) const
{
    return std::ranges::binary_search(m_softBreaks, position) && standsInAWord(position);
}

qsizetype WordRuns::runEnd(qsizetype from)
{
    fit(m_content.size());
    for (size_t stretch = stretchAt(from); from < m_length; ++stretch) {
        const qsizetype end = endOf(stretch);
        if (from == m_stretches[stretch].start && isClean(stretch)) {
            from = end;
            continue;
        }
        while (from < end) {
            from = wordUnitsAfter(QStringView(m_content).first(end), from);
            if (from < end && !std::ranges::binary_search(m_softBreaks, from))
                return from;
            from += from < end;
        }
    }
    return m_length;
}

qsizetype WordRuns::runStart(qsizetype to)
{
    fit(m_content.size());
    if (to <= 0)
        return 0;
    for (size_t stretch = stretchAt(to - 1);; --stretch) {
        const qsizetype start = m_stretches[stretch].start;
        if (to == endOf(stretch) && isClean(stretch)) {
            to = start;
        } else {
            while (to > start) {
                to = start + wordUnitsBefore(QStringView(m_content).sliced(start, to - start), to - start);
                if (to > start && !std::ranges::binary_search(m_softBreaks, to - 1))
                    return to;
                to -= to > start;
            }
        }
        if (stretch == 0)
            return 0;
    }
}

qsizetype WordRuns::wordEnd(qsizetype position)
{
    if (!partsAWord(position))
        return position;
    // Every unit up to the run's end is part of a word or a soft break; the first break that doesn't stand between
    // two units of a word ends the word.
    const qsizetype end = runEnd(position + 1);
    const auto first = std::ranges::upper_bound(m_softBreaks, position);
    const auto last = std::ranges::lower_bound(m_softBreaks, end);
    const auto ends = std::find_if(first, last, [&](qsizetype soft) { return !standsInAWord(soft); });
    return ends == last ? end : *ends;
}

qsizetype WordRuns::wordStart(qsizetype position)
{
    if (position <= 0 || !partsAWord(position - 1))
        return position;
    const qsizetype start = runStart(position - 1);
    const auto first = std::ranges::lower_bound(m_softBreaks, start);
    const auto last = std::ranges::lower_bound(m_softBreaks, position - 1);
    const auto starts = std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first),
                                     [&](qsizetype soft) { return !standsInAWord(soft); });
    return starts == std::make_reverse_iterator(first) ? start : *starts + 1;
}

} // namespace tovra
