#pragma once

#include "Tovra/Editor/GapText.h"

#include <vector>

namespace tovra {

/// Where the run of units that can be part of a word, as `SQLScanner::isWordUnit` tells, that starts at `from` ends,
/// and where the one that ends at `to` starts. They read eight units at a time.
qsizetype wordUnitsAfter(QStringView text, qsizetype from);
qsizetype wordUnitsBefore(QStringView text, qsizetype to);

/// Finds the edges of a word that soft breaks part, which can be megabytes long, without reading what lies between:
/// it knows, of stretches of the text a few thousand units long, which lie inside a word whole. A stretch that an edit
/// touches or stands beside is read again at once; one that the text grew by without an edit, when it is asked about.
class WordRuns
{
public:
    /// Of the content of a buffer and the positions of its soft breaks, which stand in it as spaces.
    WordRuns(const GapText &content, const std::vector<qsizetype> &softBreaks);

    /// Follows an edit from `position` that removed that much and added that much; the content and the soft breaks
    /// hold it already.
    void follow(qsizetype position, qsizetype removed, qsizetype added);
    /// Whether the soft break at the position stands inside a word, which reads on across it.
    bool partsAWord(qsizetype position) const;
    /// Where the word that the position is in or at the edge of starts, or ends, across the soft breaks in it.
    qsizetype wordStart(qsizetype position);
    qsizetype wordEnd(qsizetype position);
    /// How far from the position on every unit is part of a word or a soft break inside one, as the stretches tell
    /// that lie inside a word whole, from the one that holds the position. The position itself when that one doesn't.
    qsizetype inAWordUpTo(qsizetype position);

private:
    enum class State : char { unread, inAWord, other };
    struct Stretch
    {
        qsizetype start = 0;
        State state = State::unread;
    };

    /// Whether the units on both sides of the soft break are part of a word.
    bool standsInAWord(qsizetype soft) const;
    /// Takes on, to be read, what the content grew by without an edit, or drops what it lost.
    void fit(qsizetype length);
    /// The stretch that holds the position, or the first or the last one.
    size_t stretchAt(qsizetype position) const;
    qsizetype endOf(size_t stretch) const;
    /// Whether every unit of the stretch is part of a word or a soft break inside one.
    bool isInAWord(size_t stretch);

    const GapText &m_content;
    const std::vector<qsizetype> &m_softBreaks;
    std::vector<Stretch> m_stretches;
    qsizetype m_length = 0; ///< of the content that the stretches cover
};

} // namespace tovra
