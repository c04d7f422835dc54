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

/// How many units of the text can't be part of a word. Each lane counts no more than a stretch's units, an eighth.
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

WordRuns::WordRuns(const GapText &content, const std::vector<qsizetype> &softBreaks)
    : m_content(content), m_softBreaks(softBreaks)
{}

void WordRuns::fit(qsizetype length)
{
    if (length < m_length)
        std::erase_if(m_stretches, [&](const Stretch &each) { return each.start >= length; });
    // The last unit of the text may have gained or lost the one beside it.
    if (length != m_length && !m_stretches.empty())
        m_stretches.back().state = State::unread;
    for (; m_length < length; m_length = std::min(length, m_length + stretchLength))
        m_stretches.push_back({m_length});
    m_length = length;
}

void WordRuns::follow(qsizetype position, qsizetype removed, qsizetype added)
{
    const qsizetype length = m_content.size();
    fit(length - added + removed);
    // The stretches that the edit touches, and those whose edge units it is beside, become one, which is parted anew
    // and read at once.
    const size_t first = stretchAt(position - 1), last = stretchAt(position + removed);
    const qsizetype start = first < m_stretches.size() ? m_stretches[first].start : 0;
    const qsizetype end = (last < m_stretches.size() ? endOf(last) : 0) - removed + added;
    const qsizetype shift = added - removed;
    // In parts of about the same length, so that typing in one place adds no short ones.
    const qsizetype count = (end - start + stretchLength - 1) / stretchLength;
    std::vector<Stretch> parts;
    for (qsizetype part = 0; part < count; ++part)
        parts.push_back({start + (end - start) * part / count});
    const auto after = m_stretches.erase(m_stretches.begin() + qsizetype(std::min(first, m_stretches.size())),
                                         m_stretches.begin() + qsizetype(std::min(last + 1, m_stretches.size())));
    const auto inserted = m_stretches.insert(after, parts.begin(), parts.end());
    for (auto each = inserted + qsizetype(parts.size()); each != m_stretches.end(); ++each)
        each->start += shift;
    m_length = length;
    for (auto each = inserted; each != inserted + qsizetype(parts.size()); ++each)
        isInAWord(size_t(each - m_stretches.begin()));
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

bool WordRuns::isInAWord(size_t stretch)
{
    Stretch &each = m_stretches[stretch];
    if (each.state == State::unread) {
        const qsizetype end = endOf(stretch);
        const auto first = std::ranges::lower_bound(m_softBreaks, each.start);
        const auto last = std::ranges::lower_bound(m_softBreaks, end);
        // Soft breaks are spaces, none of which is part of a word.
        const bool inAWord =
            countNotWordUnits(m_content.around(each.start, end).sliced(each.start, end - each.start)) == last - first
            && std::all_of(first, last, [&](qsizetype soft) { return standsInAWord(soft); });
        each.state = inAWord ? State::inAWord : State::other;
    }
    return each.state == State::inAWord;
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

qsizetype WordRuns::wordEnd(qsizetype position)
{
    if (!partsAWord(position))
        return position;
    fit(m_content.size());
    qsizetype at = position + 1;
    for (size_t stretch = stretchAt(at); at < m_length; ++stretch) {
        const qsizetype end = endOf(stretch);
        if (at == m_stretches[stretch].start && isInAWord(stretch)) {
            at = end;
            continue;
        }
        while (at < end) {
            at = wordUnitsAfter(m_content.around(at, end).first(end), at);
            if (at < end && !partsAWord(at))
                return at;
            at += at < end;
        }
    }
    return m_length;
}

qsizetype WordRuns::wordStart(qsizetype position)
{
    if (!partsAWord(position - 1))
        return position;
    fit(m_content.size());
    qsizetype at = position - 1;
    for (size_t stretch = stretchAt(at - 1); at > 0; --stretch) {
        const qsizetype start = m_stretches[stretch].start;
        if (at == endOf(stretch) && isInAWord(stretch)) {
            at = start;
            continue;
        }
        while (at > start) {
            at = start + wordUnitsBefore(m_content.around(start, at).sliced(start, at - start), at - start);
            if (at > start && !partsAWord(at - 1))
                return at;
            at -= at > start;
        }
    }
    return 0;
}

qsizetype WordRuns::inAWordUpTo(qsizetype position)
{
    fit(m_content.size());
    size_t stretch = stretchAt(position);
    if (position >= m_length || !isInAWord(stretch))
        return position;
    while (stretch + 1 < m_stretches.size() && isInAWord(stretch + 1))
        ++stretch;
    return endOf(stretch);
}

} // namespace tovra
