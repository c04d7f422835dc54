#include "Tovra/Editor/GapText.h"

#include <algorithm>
#include <cstring>

namespace tovra {

namespace {

/// A gap that takes new memory keeps room to type into, of this share of the text's length.
constexpr qsizetype roomShare = 64;

/// Removes that much from the position on, moving whichever side of it is shorter: a long removal goes by slices, and
/// each would otherwise move all that follows it.
void removeFrom(QString &text, qsizetype position, qsizetype length)
{
    if (position >= text.size() - position - length) {
        text.remove(position, length);
        return;
    }
    QChar *units = text.data();
    std::memmove(units + length, units, position * sizeof(QChar));
    // Taking units off the front only moves where the string starts.
    text.remove(0, length);
}

} // namespace

GapText &GapText::operator=(QString text)
{
    m_units = std::move(text);
    m_size = m_gap = m_units.size();
    m_gapLength = m_mirrored = 0;
    return *this;
}

QStringView GapText::from(qsizetype position) const
{
    if (m_gapLength == 0)
        return m_units;
    if (position >= m_gap)
        return QStringView(m_units.constData() + m_gapLength, m_size);
    return QStringView(m_units.constData(), m_gap + m_mirrored);
}

QStringView GapText::around(qsizetype start, qsizetype end) const
{
    Q_ASSERT(start >= 0 && end <= m_size && end - start <= reach);
    return from(end <= gapEnd() ? 0 : start);
}

std::pair<QStringView, QStringView> GapText::sides(qsizetype start, qsizetype end) const
{
    const qsizetype split = std::clamp(gap(), start, end);
    return {from(start).sliced(start, split - start), from(split).sliced(split, end - split)};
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
    const QChar *units = m_units.constData();
    if (m_gapLength == 0 || end <= m_gap)
        text.append(units + start, end - start);
    else if (start >= m_gap)
        text.append(units + m_gapLength + start, end - start);
    else
        text.append(units + start, m_gap - start).append(units + m_gap + m_gapLength, end - m_gap);
}

const QString &GapText::whole()
{
    close();
    return m_units;
}

void GapText::close()
{
    if (m_gapLength == 0)
        return;
    moveGap(m_size);
    m_units.truncate(m_size);
    m_gapLength = 0;
}

void GapText::replace(qsizetype position, qsizetype removed, const QString &piece)
{
    if (removed == m_size) {
        // A long change that starts by taking all of the text out puts the rest in after it, in the room reserved for
        // it: a short piece goes into that room, and only a long one is shared.
        if (!m_units.isDetached() || piece.size() >= gapFrom) {
            *this = piece;
            return;
        }
        m_units.resize(0);
        m_size = m_gap = m_gapLength = m_mirrored = 0;
        reserve(capacity());
        m_units.append(piece);
        m_size = m_gap = m_units.size();
        return;
    }
    const qsizetype added = piece.size(), length = m_size - removed + added;
    if (length < gapFrom || !m_units.isDetached()) {
        close();
        if (removed == 0)
            m_units.insert(position, piece);
        else if (added == 0)
            removeFrom(m_units, position, removed);
        else
            m_units.replace(position, removed, piece);
        m_size = m_gap = m_units.size();
        return;
    }
    // What is left of the gap after the edit holds what a view before it reads on across it.
    const qsizetype needed = added - removed + reach;
    if (m_gapLength == 0 && m_units.capacity() - m_size >= needed) {
        open(needed);
    } else if (m_gapLength < needed) {
        widen(needed);
    }
    moveGap(position);
    m_gapLength += removed - added;
    std::memcpy(m_units.data() + m_gap, piece.constData(), added * sizeof(QChar));
    m_gap += added;
    m_size = length;
    mirror();
}

bool GapText::moveGapTowards(qsizetype position, qsizetype most)
{
    if (m_size < gapFrom || !m_units.isDetached() || position == gap())
        return true;
    // A text without room grows where it is, as its memory is a mapping of its own: opened by the edit instead, the
    // gap would move all the way there at once.
    if (m_gapLength == 0 && m_units.capacity() - m_size < reach)
        widen(reach);
    if (m_gapLength == 0)
        open(reach);
    moveGap(std::clamp(position, m_gap - most, m_gap + most));
    mirror();
    return m_gap == position;
}

void GapText::reserve(qsizetype length)
{
    if (m_gapLength > 0) {
        if (length > capacity())
            widen(length - m_size);
        return;
    }
    // A long removal from the front leaves room before the start, with which the string would copy the whole text
    // into new memory to grow. Moved to the start of its memory, the text grows where it is.
    QString::DataPointer &units = m_units.data_ptr();
    if (length <= m_units.capacity() - units.freeSpaceAtBegin())
        return;
    if (m_units.isDetached() && units.freeSpaceAtBegin() > 0)
        units.relocate(-units.freeSpaceAtBegin());
    m_units.reserve(length);
}

void GapText::moveGap(qsizetype position)
{
    QChar *units = m_units.data();
    if (position < m_gap)
        std::memmove(units + position + m_gapLength, units + position, (m_gap - position) * sizeof(QChar));
    else if (position > m_gap)
        std::memmove(units + m_gap, units + m_gap + m_gapLength, (position - m_gap) * sizeof(QChar));
    m_gap = position;
    m_mirrored = 0;
}

void GapText::open(qsizetype length)
{
    // The memory that the string has spare can be as long as the text itself. Memory that was never written takes a
    // page fault at the first write to each of its pages, which moving the gap across the text would then pay for all
    // of it: the gap takes only as much as a widened one would have.
    m_units.resize(std::min(m_units.capacity(), m_size + length + m_size / roomShare));
    m_gapLength = m_units.size() - m_size;
}

void GapText::widen(qsizetype length)
{
    // The string grows in place where the memory allows, and what follows the gap moves to its new end.
    const qsizetype gapLength = length + m_size / roomShare, after = m_size - m_gap;
    m_units.reserve(m_size + gapLength);
    m_units.resize(m_size + gapLength);
    QChar *units = m_units.data();
    std::memmove(units + m_gap + gapLength, units + m_gap + m_gapLength, after * sizeof(QChar));
    m_gapLength = gapLength;
    m_mirrored = 0;
}

void GapText::mirror()
{
    m_mirrored = std::min({reach, m_size - m_gap, m_gapLength});
    QChar *units = m_units.data();
    std::memcpy(units + m_gap, units + m_gap + m_gapLength, m_mirrored * sizeof(QChar));
}

} // namespace tovra
