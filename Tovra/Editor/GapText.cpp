#include "Tovra/Editor/GapText.h"

#include "Tovra/Model/Task.h"

#include <algorithm>
#include <span>

namespace tovra {

namespace {

/// A chunk made a string of its own keeps room to type into, so that keys go in without new memory for a while.
qsizetype roomFor(qsizetype length)
{
    return length / 64 + 4096;
}

} // namespace

GapText &GapText::operator=(QString text)
{
    m_size = text.size();
    m_chunks.clear();
    // Stretches of the string, each of whose views reads on in the string itself.
    const qsizetype count = m_size > chunkedFrom ? m_size / chunkLength : 1;
    m_chunks.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype start = m_size * i / count, end = m_size * (i + 1) / count;
        m_chunks.push_back({text, start, start, end - start, std::min(m_size, end + reach) - start});
    }
    return *this;
}

size_t GapText::chunkAt(qsizetype position) const
{
    const auto after = std::upper_bound(m_chunks.begin() + 1, m_chunks.end(), position,
                                        [](qsizetype at, const Chunk &chunk) { return at < chunk.start; });
    return size_t(after - m_chunks.begin()) - 1;
}

qsizetype GapText::chunkEnd(qsizetype position) const
{
    const Chunk &chunk = m_chunks[chunkAt(position)];
    return chunk.start + chunk.length;
}

qsizetype GapText::viewEnd(qsizetype position) const
{
    const Chunk &chunk = m_chunks[chunkAt(position)];
    return chunk.start + chunk.held;
}

QStringView GapText::from(qsizetype position) const
{
    const Chunk &chunk = m_chunks[chunkAt(position)];
    return QStringView(chunk.units.constData() + chunk.offset - chunk.start, chunk.start + chunk.held);
}

QStringView GapText::around(qsizetype start, qsizetype end) const
{
    Q_ASSERT(start >= 0 && end <= m_size && end - start <= reach);
    return from(start);
}

std::vector<QStringView> GapText::pieces(qsizetype start, qsizetype end) const
{
    std::vector<QStringView> pieces;
    for (size_t i = start < end ? chunkAt(start) : 0; start < end; ++i) {
        const Chunk &chunk = m_chunks[i];
        const qsizetype to = std::min(end, chunk.start + chunk.length);
        pieces.emplace_back(chunk.units.constData() + chunk.offset + start - chunk.start, to - start);
        start = to;
    }
    return pieces;
}

QString GapText::mid(qsizetype position, qsizetype length) const
{
    QString text;
    text.reserve(length);
    appendTo(text, position, position + length);
    return text;
}

void GapText::appendTo(QString &text, qsizetype start, qsizetype end) const
{
    for (size_t i = start < end ? chunkAt(start) : 0; start < end; ++i) {
        const Chunk &chunk = m_chunks[i];
        const qsizetype to = std::min(end, chunk.start + chunk.length);
        text.append(chunk.units.constData() + chunk.offset + start - chunk.start, to - start);
        start = to;
    }
}

bool GapText::isOneString() const
{
    const Chunk &first = m_chunks.front();
    // Stretches of one string that hold all of it where the text has them are that string.
    return first.units.size() == m_size && std::ranges::all_of(m_chunks, [&](const Chunk &chunk) {
               return chunk.units.constData() == first.units.constData() && chunk.offset == chunk.start;
           });
}

const QString &GapText::whole()
{
    if (isOneString())
        return m_chunks.front().units;
    // Joined into new memory beside the chunks, the text would take twice its memory for a moment.
    Chunk &first = m_chunks.front();
    QString units;
    if (isOwn(first)) {
        units = std::move(first.units);
        units.truncate(first.length);
    } else {
        keepStretch(first);
        units.append(first.units.constData() + first.offset, first.length);
    }
    units.reserve(m_size);
    for (Chunk &chunk : std::span(m_chunks).subspan(1)) {
        units.append(chunk.units.constData() + chunk.offset, chunk.length);
        keepStretch(chunk);
        chunk.units = QString();
    }
    *this = std::move(units);
    return m_chunks.front().units;
}

void GapText::replace(qsizetype position, qsizetype removed, const QString &piece)
{
    // A long piece in place of all is shared. So is a short one, unless the text has its own memory to put it in,
    // such as the room reserved for a long change that starts by taking all out.
    if (removed == m_size && (!isOwnString() || piece.size() > chunkedFrom)) {
        for (const Chunk &chunk : m_chunks)
            keepStretch(chunk);
        *this = piece;
        return;
    }
    const qsizetype shift = piece.size() - removed, end = position + removed;
    size_t first = chunkAt(position);
    size_t last = first;
    while (m_chunks[last].start + m_chunks[last].length < end)
        ++last;
    // The first edit of a chunk that is a stretch of the text it was put in as copies only the part around it, with
    // room to type on either side.
    if (first == last && isStretch(m_chunks[first]))
        first = last = carve(first, position - reach, end + reach / 2);
    if (first == last) {
        Chunk &chunk = m_chunks[first];
        if (!isOwn(chunk))
            own(chunk, chunk.held);
        // Grown by the string itself, a long chunk would take twice the memory it needs.
        if (chunk.units.capacity() < chunk.held + shift)
            chunk.units.reserve(chunk.held + shift + roomFor(chunk.length + shift));
        chunk.units.replace(position - chunk.start, removed, piece);
        chunk.length += shift;
        chunk.held += shift;
    } else {
        // The edit joins the chunks it lies across.
        const qsizetype start = m_chunks[first].start, lastEnd = m_chunks[last].start + m_chunks[last].length;
        const qsizetype length = lastEnd - start + shift;
        QString units;
        units.reserve(length + reach + roomFor(length));
        appendTo(units, start, position);
        units.append(piece);
        appendTo(units, end, lastEnd);
        for (size_t i = first; i <= last; ++i)
            keepStretch(m_chunks[i]);
        m_chunks.erase(m_chunks.begin() + qsizetype(first) + 1, m_chunks.begin() + qsizetype(last) + 1);
        m_chunks[first] = {std::move(units), 0, start, length, length};
    }
    m_size += shift;
    shiftAfter(first, shift);
    const qsizetype length = m_chunks[first].length;
    if (length > chunkedFrom || (length < joinedBelow && m_chunks.size() > 1))
        relayout(first);
    else if (first != last)
        mirror(m_chunks[first]);
    remirrorBefore(first, position);
}

size_t GapText::carve(size_t index, qsizetype from, qsizetype to)
{
    const Chunk chunk = m_chunks[index];
    const qsizetype start = chunk.start, end = chunk.start + chunk.length;
    if (from - start < reach)
        from = start;
    if (end - to < reach)
        to = end;
    if (from == start && to == end)
        return index;
    std::vector<Chunk> parts;
    for (const auto &[partStart, partEnd] : {std::pair(start, from), {from, to}, {to, end}}) {
        if (partStart == partEnd)
            continue;
        // The string holds what the view of each part reads past it, and the last reads on as far as the chunk did.
        const qsizetype held =
            partEnd == end ? chunk.held - (partStart - start) : partEnd - partStart + std::min(reach, m_size - partEnd);
        parts.push_back({chunk.units, chunk.offset + partStart - start, partStart, partEnd - partStart, held});
    }
    m_chunks.erase(m_chunks.begin() + qsizetype(index));
    m_chunks.insert(m_chunks.begin() + qsizetype(index), parts.begin(), parts.end());
    return index + (from > start ? 1 : 0);
}

void GapText::own(Chunk &chunk, qsizetype kept)
{
    keepStretch(chunk);
    QString units;
    units.reserve(chunk.length + reach + roomFor(chunk.length));
    units.append(chunk.units.constData() + chunk.offset, kept);
    chunk.units = std::move(units);
    chunk.offset = 0;
}

void GapText::mirror(Chunk &chunk)
{
    const qsizetype end = chunk.start + chunk.length, mirrored = mirrorLength(chunk);
    if (!isOwn(chunk)) {
        own(chunk, chunk.length);
    } else {
        chunk.units.truncate(chunk.length);
        if (chunk.units.capacity() < chunk.length + mirrored)
            chunk.units.reserve(chunk.length + mirrored + roomFor(chunk.length));
    }
    appendTo(chunk.units, end, end + mirrored);
    chunk.held = chunk.length + mirrored;
}

void GapText::relayout(size_t index)
{
    size_t first = index, last = index;
    const auto endOf = [this](size_t index) { return m_chunks[index].start + m_chunks[index].length; };
    if (endOf(last) - m_chunks[first].start < joinedBelow && m_chunks.size() > last - first + 1) {
        const bool joinsBefore =
            first > 0 && (last + 1 == m_chunks.size() || m_chunks[first - 1].length <= m_chunks[last + 1].length);
        joinsBefore ? --first : ++last;
    }
    const qsizetype from = m_chunks[first].start, length = endOf(last) - from;
    const qsizetype count = length > chunkedFrom ? length / chunkLength : 1;
    std::vector<Chunk> made;
    made.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        Chunk &chunk = made[size_t(i)];
        chunk.start = from + length * i / count;
        chunk.length = from + length * (i + 1) / count - chunk.start;
        chunk.units.reserve(chunk.length + reach + roomFor(chunk.length));
        appendTo(chunk.units, chunk.start, chunk.start + chunk.length);
        chunk.held = chunk.length;
    }
    for (size_t i = first; i <= last; ++i)
        keepStretch(m_chunks[i]);
    const auto at = m_chunks.erase(m_chunks.begin() + qsizetype(first), m_chunks.begin() + qsizetype(last) + 1);
    m_chunks.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    for (size_t i = first; i < first + size_t(count); ++i)
        mirror(m_chunks[i]);
}

void GapText::shiftAfter(size_t index, qsizetype shift)
{
    for (size_t i = index + 1; i < m_chunks.size(); ++i)
        m_chunks[i].start += shift;
}

void GapText::remirrorBefore(size_t index, qsizetype position)
{
    // Only the chunk before the edit's is in reach of it, but a chunk that shrank may leave one farther back short.
    for (size_t i = index; i-- > 0;) {
        const Chunk &chunk = m_chunks[i];
        if (chunk.start + chunk.held <= position && chunk.held == chunk.length + mirrorLength(chunk))
            continue;
        // Of a stretch, only the end that the view reads on from is copied.
        const qsizetype end = chunk.start + chunk.length;
        mirror(m_chunks[isStretch(chunk) ? carve(i, end - reach, end) : i]);
    }
}

qsizetype GapText::capacity() const
{
    return isOwnString() ? m_chunks.front().units.capacity() : m_size;
}

void GapText::reserve(qsizetype length)
{
    if (m_chunks.size() != 1 || length > chunkedFrom + reach)
        return;
    Chunk &chunk = m_chunks.front();
    if (chunk.offset != 0)
        own(chunk, chunk.held);
    chunk.units.reserve(length);
}

bool GapText::isOwnString() const
{
    const Chunk &front = m_chunks.front();
    return m_chunks.size() == 1 && front.offset == 0 && front.units.isDetached();
}

void GapText::keepStretch(const Chunk &chunk)
{
    if (isStretch(chunk) && (m_letGo.empty() || m_letGo.back().constData() != chunk.units.constData()))
        m_letGo.push_back(chunk.units);
}

bool GapText::isDetached() const
{
    return std::ranges::all_of(m_chunks, isOwn);
}

std::vector<QString> GapText::takeStrings()
{
    std::vector<QString> strings = takeLetGo();
    for (Chunk &chunk : m_chunks)
        strings.push_back(std::move(chunk.units));
    m_chunks = std::vector<Chunk>(1);
    m_size = 0;
    return strings;
}

void freeGradually(GapText &text)
{
    // Chunks that are stretches of one string hold it more than once: the last of them gives its pages back.
    std::vector<QString> strings = text.takeStrings();
    freeGradually(strings);
}

} // namespace tovra
