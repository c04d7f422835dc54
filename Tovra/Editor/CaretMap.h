#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tovra {

/// Where a caret goes when a text is laid out anew, as Format does: it keeps its place among the characters that a
/// new layout keeps (all but white space and semicolons, whose letters may change case), and a caret at the start
/// of a word stays at its start. Built on any thread; a mapping reads only a short stretch of the texts.
class CaretMap
{
public:
    /// Maps nothing.
    CaretMap() = default;
    /// Reads both texts whole. Maps nothing unless `after` differs from `before` only in layout.
    CaretMap(QStringView before, QStringView after);

    bool isEmpty() const { return m_marks.empty(); }
    /// The offset into `after` for a caret at `position` of the old text, where positions count a CR LF as one.
    /// `rest` holds the old text from there on, in positions; `followsKept` tells whether the character before it
    /// is one that the layout keeps.
    std::optional<qsizetype> map(qsizetype position, QStringView rest, bool followsKept, QStringView after) const;

    /// Whether a new layout keeps the character.
    static bool keeps(QChar unit) { return !unit.isSpace() && unit != u';'; }

private:
    /// Just after as many kept characters in each text.
    struct Mark
    {
        qsizetype position = 0; ///< in the old text
        qsizetype kept = 0;
        qsizetype offset = 0; ///< into the new text
    };

    std::vector<Mark> m_marks; ///< every so many kept characters, and the end of the old text
};

} // namespace tovra
