#pragma once

#include <QStringView>

#include <vector>

namespace tovra {

/// Whether a text document turns the unit into the end of a paragraph. The last two it takes are its own frame
/// markers.
constexpr bool endsABlock(QChar unit)
{
    const char16_t code = unit.unicode();
    return code == '\n' || code == '\r' || code == QChar::ParagraphSeparator || code == 0xFDD0 || code == 0xFDD1;
}

/// A long line goes into a text document as pieces of at least this many units, so that no layout shapes all of it.
constexpr qsizetype shortestPiece = 1024;

/// Whether a soft break may stand between the two units, whatever the length of the piece before it: after a space or
/// a comma, or between two letters, digits or characters beyond ASCII. An edit beside a soft break can leave it
/// where it may not.
bool mayPart(QChar before, QChar after);

/// Where soft breaks go when the text goes into a document after `column` units of a line: before the units at these
/// offsets. A piece parts after a space or a comma, where a row would wrap too, or once it is twice the shortest
/// between two letters, digits or characters beyond ASCII. Neither parts a comment's opening, an escape, a quote or a
/// character, so that a text read as SQL has the same statements with a space at each break.
std::vector<qsizetype> softBreaks(QStringView text, qsizetype column = 0);

} // namespace tovra
