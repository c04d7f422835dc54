#pragma once

#include <QString>

#include <algorithm>
#include <vector>

namespace tovra {

/// A long text held as chunks of a few million units, each a string of its own, so that an edit moves at most the
/// chunk it falls in, however far it lies from the edit before. A text put in that is no longer than a chunk may grow
/// is one chunk.
///
/// A view of a chunk counts positions from the text's start and holds the chunk and a copy of the first `reach` units
/// after it, so that any span of up to `reach` units has a view. A text put in whole is shared, not copied: its chunks
/// are stretches of that string, and the part of a chunk around its first edit becomes a chunk and a string of its
/// own. A view is good until the next edit or `whole`. Copies share the chunks, so an edit of a text that another holds
/// too copies the chunk it edits; a copy may be read on another thread meanwhile.
class GapText
{
public:
    /// How far past its chunk a view reads.
    static constexpr qsizetype reach = 512 * 1024;
    /// The length that chunks are laid out at. One that grows past twice this is split, and one edited below
    /// `joinedBelow` joins a neighbour.
    static constexpr qsizetype chunkLength = 2 * 1024 * 1024;
    static constexpr qsizetype joinedBelow = reach / 2;
    /// A text up to this long is held as one chunk.
    static constexpr qsizetype chunkedFrom = 2 * chunkLength;

    GapText() = default;
    GapText(const GapText &) = default;
    GapText &operator=(const GapText &) = default;
    /// Leaves the other empty.
    GapText(GapText &&other) noexcept { swap(other); }
    GapText &operator=(GapText &&other) noexcept
    {
        GapText(std::move(other)).swap(*this);
        return *this;
    }
    void swap(GapText &other) noexcept
    {
        m_chunks.swap(other.m_chunks);
        std::swap(m_size, other.m_size);
        m_letGo.swap(other.m_letGo);
    }
    /// Holds the text whole, shared with the string.
    GapText &operator=(QString text);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QChar operator[](qsizetype position) const
    {
        const Chunk &chunk = m_chunks.size() == 1 ? m_chunks.front() : m_chunks[chunkAt(position)];
        return chunk.units.constData()[chunk.offset + position - chunk.start];
    }
    /// Where the chunk that holds the position ends, the text's end for its last chunk. A reading from the position
    /// that goes past it goes on in the view from there.
    qsizetype chunkEnd(qsizetype position) const;
    /// Where the view from the position ends: `reach` past its chunk, or the text's end.
    qsizetype viewEnd(qsizetype position) const;

    /// A view that counts positions from the text's start, and holds the text from the position up to `viewEnd`. It
    /// holds the rest of the position's chunk before it too, and nothing before that.
    QStringView from(qsizetype position) const;
    /// A view that counts positions from the text's start and holds the span, which is at most `reach` long.
    QStringView around(qsizetype start, qsizetype end) const;
    /// The span as views of the chunks it lies in, each counted from its own start. Together they hold the span, of
    /// any length.
    std::vector<QStringView> pieces(qsizetype start, qsizetype end) const;
    /// That many units from the position on, which may be any number.
    QString mid(qsizetype position, qsizetype length) const;
    /// Puts the units of the span onto the end of the string.
    void appendTo(QString &text, qsizetype start, qsizetype end) const;

    /// All of it as one string, which it is then held as, shared with it: a text in chunks is joined first, into the
    /// memory of its first chunk, each chunk let go of once it is in. A view is good until the next edit or `whole`.
    const QString &whole();
    /// Whether it is held as one string, such as one put in that no edit changed since, which `whole` then shares.
    bool isOneString() const;

    /// Puts the piece in place of that much from the position on.
    void replace(qsizetype position, qsizetype removed, const QString &piece);

    /// The length that a text of one chunk can reach without taking new memory, and room for that length. A text of
    /// more chunks grows a chunk at a time, and needs none.
    qsizetype capacity() const;
    void reserve(qsizetype length);
    /// Whether none of its memory is shared, with another or with the string it was put in as.
    bool isDetached() const;
    /// The strings that chunks were stretches of and that edits let go of since the last call, one of which may be the
    /// last hold on a long string: for the caller to free where that costs nothing.
    std::vector<QString> takeLetGo() { return std::exchange(m_letGo, {}); }
    /// Empties the text, and hands over the strings that held it, as well as those that `takeLetGo` would.
    std::vector<QString> takeStrings();

    /// Where the units of its first chunk are, to tell whether two texts share them.
    const QChar *constData() const { return m_chunks.front().units.constData() + m_chunks.front().offset; }
    /// How many chunks it is held in.
    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }

private:
    /// Units `offset` on of the string, `length` of them, are the chunk, which starts at `start` in the text. Those up
    /// to `held` hold the text on past it.
    struct Chunk
    {
        QString units;
        qsizetype offset = 0;
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype held = 0;
    };

    /// The chunk that the position lies in: the last, at the text's end.
    size_t chunkAt(qsizetype position) const;
    /// What a chunk's view must hold past its end.
    qsizetype mirrorLength(const Chunk &chunk) const { return std::min(reach, m_size - chunk.start - chunk.length); }
    /// Splits the chunk, a stretch, into stretches where the span starts and ends, unless that leaves a part shorter
    /// than `reach`, and returns the index of the span's part: so an edit copies only that part. Each part before the
    /// span's reads on as far as before, which the edit doesn't reach.
    size_t carve(size_t index, qsizetype from, qsizetype to);
    /// Makes the chunk a string of this text's own, with room to type into, holding as much of what its view holds now.
    void own(Chunk &chunk, qsizetype kept);
    /// Copies the start of what follows the chunk after it, which must be its own.
    void mirror(Chunk &chunk);
    /// Lays the chunk out anew, joined with a neighbour when it is short and split when it is long, each with its copy
    /// of what follows it.
    void relayout(size_t index);
    /// Whether it is one chunk, a string of this text's own.
    bool isOwnString() const;
    /// Moves the starts of the chunks after the index.
    void shiftAfter(size_t index, qsizetype shift);
    /// Copies anew what the views before the index hold past their chunks, where an edit from the position changed it.
    void remirrorBefore(size_t index, qsizetype position);

    /// Whether the chunk is a string of this text's own, which holds what its view holds and nothing else.
    static bool isOwn(const Chunk &chunk)
    {
        return chunk.offset == 0 && chunk.units.size() == chunk.held && chunk.units.isDetached();
    }
    /// Whether the chunk is a stretch of a longer string, which it may share with other chunks.
    static bool isStretch(const Chunk &chunk) { return chunk.offset != 0 || chunk.units.size() != chunk.held; }
    /// Keeps the string of a chunk that is a stretch of a longer one, which the chunk is to let go of.
    void keepStretch(const Chunk &chunk);

    std::vector<Chunk> m_chunks = std::vector<Chunk>(1);
    qsizetype m_size = 0;
    std::vector<QString> m_letGo;
};

/// Empties the text, giving the pages of a long string that it was the last to hold back gradually.
void freeGradually(GapText &text);

} // namespace tovra
