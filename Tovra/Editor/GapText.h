#pragma once

#include <QString>

#include <utility>

namespace tovra {

/// A long text held with a gap at its last edit, so that an edit moves only what lies between it and the edit
/// before, not all that follows it. A short text is held whole.
///
/// Only an edit, `whole` or `moveGapTowards` moves the gap. A view of either side of it counts positions from the
/// text's start: what lies before the gap is read where it is, and what follows it is read past the gap. The gap starts
/// with a copy of the first `reach` units after it, so that a view before the gap reads on across it that far: any span
/// of up to `reach` units has a view of one kind or the other. A view is good until the next edit or `whole`.
class GapText
{
public:
    /// How far past the gap a view before it reads.
    static constexpr qsizetype reach = 512 * 1024;
    /// A text shorter than this has no gap: an edit moves all that follows it, which costs little.
    static constexpr qsizetype gapFrom = 2 * 1024 * 1024;

    GapText() = default;
    /// Holds the text whole, shared with the string.
    GapText &operator=(QString text);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QChar operator[](qsizetype position) const { return m_units[position < m_gap ? position : position + m_gapLength]; }
    /// Where a view that reads from before it ends, the text's end when all of it is in one view.
    qsizetype gapEnd() const { return m_gapLength > 0 ? m_gap + m_mirrored : m_size; }
    /// Where the gap starts, the text's end when there is none.
    qsizetype gap() const { return m_gapLength > 0 ? m_gap : m_size; }

    /// A view that counts positions from the text's start, and holds the text from the position on: up to the end, or
    /// up to `gapEnd` when the position lies before the gap. Before the position it may hold other units.
    QStringView from(qsizetype position) const;
    /// A view that counts positions from the text's start and holds the span, which is at most `reach` long.
    QStringView around(qsizetype start, qsizetype end) const;
    /// The span as two views, of what lies before the gap and of what follows it, each counted from its own start;
    /// either may be empty. Together they hold the span, of any length.
    std::pair<QStringView, QStringView> sides(qsizetype start, qsizetype end) const;
    /// That many units from the position on, which may be any number.
    QString mid(qsizetype position, qsizetype length) const;
    /// Puts the units of the span onto the end of the string.
    void appendTo(QString &text, qsizetype start, qsizetype end) const;

    /// All of it as one string, which closes the gap. It is shared where it can be.
    const QString &whole();

    /// Puts the piece in place of that much from the position on. An edit of a text that another holds too copies
    /// it, as a string's would.
    void replace(qsizetype position, qsizetype removed, const QString &piece);

    /// Moves the gap that many units at most towards the position, where the next edit is likely, and returns whether
    /// it is there; a text without room for a gap gets it first. A text that another holds too, or one too short for a
    /// gap, stays as it is.
    bool moveGapTowards(qsizetype position, qsizetype most);

    /// The length that the text can reach without taking new memory.
    qsizetype capacity() const { return m_gapLength > 0 ? m_size + m_gapLength : m_units.capacity(); }
    void reserve(qsizetype length);
    bool isDetached() const { return m_units.isDetached(); }
    /// Where its units are, to tell whether two texts share them.
    const QChar *constData() const { return m_units.constData(); }

private:
    /// Takes the gap to the end, where the text holds none.
    void close();
    void moveGap(qsizetype position);
    /// Makes a gap at the end, where the text holds none, of that length at least, out of the memory that the string
    /// has spare, which must hold it.
    void open(qsizetype length);
    /// Makes the gap that long at least, and more, copying the text into new memory.
    void widen(qsizetype length);
    /// Copies the start of what follows the gap into it.
    void mirror();

    QString m_units;           ///< the text before the gap, the gap, and the text after it
    qsizetype m_size = 0;      ///< of the text
    qsizetype m_gap = 0;       ///< where it starts, the text's end when there is none
    qsizetype m_gapLength = 0; ///< none when the text is held whole
    qsizetype m_mirrored = 0;  ///< how much of the text after the gap its start holds a copy of
};

} // namespace tovra
