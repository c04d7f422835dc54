#include "Tovra/Editor/BlankTracker.h"

#include "Tovra/Editor/ScriptBuffer.h"

#include <QTextDocument>

#include <ranges>

namespace tovra {

namespace {

constexpr qsizetype runLength = 64;

template <typename Length>
bool holdsOtherThanBlanks(const char16_t *units, Length length)
{
    unsigned ink = 0;
    for (qsizetype i = 0; i < length; ++i)
        ink |= unsigned(units[i] != u' ') & unsigned(char16_t(units[i] - u'\t') > 4);
    return ink != 0;
}

/// Whether any unit of the run is other than a space, a tab or a line break, read without a branch per unit: a whole
/// run, whose length the compiler knows, many units at a time.
bool mayHoldInk(const char16_t *units, qsizetype length)
{
    return length == runLength ? holdsOtherThanBlanks(units, std::integral_constant<qsizetype, runLength>())
                               : holdsOtherThanBlanks(units, length);
}
/// A loaded text is read between events this long at a time, this much between two looks at the clock.
constexpr std::chrono::milliseconds sliceTime{4};
constexpr qsizetype sliceReading = 256 * 1024;

qsizetype documentLength(const QTextDocument &document)
{
    // Past the document's final break, which is no part of the text.
    return document.characterCount() - 1;
}

/// As `BlankTracker::firstInk` and `lastInk`, of the span of the content, read in each of its chunks.
qsizetype firstInkIn(const GapText &text, qsizetype from, qsizetype to)
{
    for (const QStringView piece : text.pieces(from, to)) {
        if (const qsizetype found = BlankTracker::firstInk(piece, 0); found < piece.size())
            return from + found;
        from += piece.size();
    }
    return to;
}

qsizetype lastInkIn(const GapText &text, qsizetype from, qsizetype to)
{
    const std::vector<QStringView> pieces = text.pieces(from, to);
    for (const QStringView piece : pieces | std::views::reverse) {
        to -= piece.size();
        if (const qsizetype found = BlankTracker::lastInk(piece, piece.size()); found >= 0)
            return to + found;
    }
    return -1;
}

} // namespace

BlankTracker::BlankTracker(ScriptBuffer &buffer) : QObject(&buffer), m_buffer(buffer)
{
    listenTo(buffer.document());
    connect(&buffer, &ScriptBuffer::documentReplaced, this, [this] { listenTo(m_buffer.document()); });
    // A load's slices, and a long change's, are not each told; once it is in, the text is read anew between events.
    connect(&buffer, &ScriptBuffer::loaded, this, &BlankTracker::forgetAll);
    // What a key put in is read at once, while it is short.
    connect(&buffer, &ScriptBuffer::changed, this, [this] {
        if (m_isKnown)
            readEdited();
    });
}

void BlankTracker::listenTo(QTextDocument &document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = &document;
    m_length = documentLength(document);
    connect(&document, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        // The reported lengths can include the final break; the lengths before and after tell what went.
        const qsizetype length = documentLength(*m_document);
        const qsizetype at = std::min<qsizetype>(position, length);
        const qsizetype put = std::min<qsizetype>(added, length - at);
        const qsizetype removed = m_length - (length - put);
        m_length = length;
        if (removed < 0)
            m_isKnown = false;
        if (m_isKnown)
            follow(at, removed, put);
    });
}

void BlankTracker::follow(qsizetype position, qsizetype removed, qsizetype added)
{
    const qsizetype shift = added - removed;
    // Where a character ends up, unless the edit took it out.
    const auto moved = [&](qsizetype at) -> std::optional<qsizetype> {
        if (at < position)
            return at;
        if (at >= position + removed)
            return at + shift;
        return std::nullopt;
    };
    if (!m_isEmpty) {
        const auto first = moved(m_first), last = moved(m_last);
        if (!first && !last) {
            // All that wasn't white space was inside what went.
            m_isEmpty = true;
        } else {
            // An end that went leaves the span reaching as far as the edit; the other end is still inside it.
            m_first = first.value_or(position + added);
            m_isFirstInk &= first.has_value();
            m_last = last.value_or(position - 1);
            m_isLastInk &= last.has_value();
        }
    }
    const auto movedEdge = [&](qsizetype at) { return at <= position ? at : std::max(position, at + shift); };
    // What a load left unread keeps its place; what the edit put into it is read with the edit's.
    m_unread = movedEdge(m_unread);
    m_unreadEnd = movedEdge(m_unreadEnd);
    if (m_edited < m_editedEnd) {
        m_edited = std::min(movedEdge(m_edited), position);
        m_editedEnd = std::max(movedEdge(m_editedEnd), position + added);
    } else if (added > 0) {
        m_edited = position;
        m_editedEnd = position + added;
    }
}

void BlankTracker::readAhead()
{
    const auto until = std::chrono::steady_clock::now() + SliceTurn::budget(sliceTime);
    while (m_isKnown && !readUnread(sliceReading)) {
        if (std::chrono::steady_clock::now() >= until)
            return m_readAhead.start();
    }
}

void BlankTracker::forgetAll()
{
    m_isEmpty = true;
    m_first = m_last = 0;
    m_isFirstInk = m_isLastInk = false;
    m_edited = m_editedEnd = 0;
    m_unread = 0;
    m_unreadEnd = m_buffer.contentLength();
    m_isKnown = true;
    m_readAhead.start();
}

void BlankTracker::readEdited()
{
    read(m_edited, m_editedEnd);
    m_edited = m_editedEnd = 0;
}

bool BlankTracker::readUnread(qsizetype most)
{
    const qsizetype from = m_unread;
    m_unread = std::min(m_unreadEnd, from + std::max(most, qsizetype(1)));
    read(from, m_unread);
    return m_unread >= m_unreadEnd;
}

void BlankTracker::read(qsizetype from, qsizetype to)
{
    const GapText &content = m_buffer.content();
    const qsizetype end = std::min(to, content.size());
    const qsizetype first = firstInkIn(content, std::min(from, end), end);
    if (first == end)
        return;
    const qsizetype last = lastInkIn(content, first, end);
    if (m_isEmpty) {
        m_isEmpty = false;
        m_first = first;
        m_last = last;
        m_isFirstInk = m_isLastInk = true;
        return;
    }
    if (first <= m_first) {
        m_first = first;
        m_isFirstInk = true;
    }
    if (last >= m_last) {
        m_last = last;
        m_isLastInk = true;
    }
}

bool BlankTracker::isBlank()
{
    if (!m_isKnown)
        forgetAll();
    readEdited();
    // What a load left unread is read at once as far as it takes to know.
    while (!isInkKnown() && !readUnread(sliceReading)) {
    }
    if (!m_isEmpty && !m_isFirstInk && !m_isLastInk) {
        const GapText &content = m_buffer.content();
        const qsizetype end = std::min(m_last + 1, content.size());
        m_first = firstInkIn(content, std::min(m_first, end), end);
        m_isEmpty = m_first == end;
        m_isFirstInk = !m_isEmpty;
    }
    return m_isEmpty;
}

qsizetype BlankTracker::firstInk(QStringView text, qsizetype from)
{
    const char16_t *units = text.utf16();
    for (qsizetype at = from; at < text.size(); at += runLength) {
        const qsizetype length = std::min(runLength, text.size() - at);
        if (!mayHoldInk(units + at, length))
            continue;
        for (qsizetype i = at; i < at + length; ++i) {
            if (!QChar::isSpace(units[i]))
                return i;
        }
    }
    return text.size();
}

qsizetype BlankTracker::lastInk(QStringView text, qsizetype to)
{
    const char16_t *units = text.utf16();
    for (qsizetype end = to; end > 0; end -= runLength) {
        const qsizetype at = std::max<qsizetype>(0, end - runLength);
        if (!mayHoldInk(units + at, end - at))
            continue;
        for (qsizetype i = end - 1; i >= at; --i) {
            if (!QChar::isSpace(units[i]))
                return i;
        }
    }
    return -1;
}

} // namespace tovra
