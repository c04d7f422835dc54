#include "Tovra/Kit/TextPieces.h"

namespace tovra {

namespace {

constexpr qsizetype longestPiece = 2 * shortestPiece;

/// Whether a unit may stand beside a soft break that a piece without a space or a comma needs: a letter or a digit,
/// or any unit beyond ASCII, none of which SQL reads as a quote, an escape or a comment's opening.
bool isPlain(QChar unit)
{
    return unit.unicode() >= 0x80 ? unit != QChar(0x200D) : unit.isLetterOrNumber();
}

/// Whether a soft break may go before the unit, in a piece that is that long so far. The second kind never goes inside
/// a character as a reader counts them.
bool partsWell(QStringView text, qsizetype at, qsizetype pieceSize)
{
    const QChar before = text[at - 1], after = text[at];
    if (pieceSize < shortestPiece || endsABlock(after))
        return false;
    return before == u' ' || before == u',' || (pieceSize >= longestPiece && mayPart(before, after));
}

} // namespace

bool mayPart(QChar before, QChar after)
{
    return before == u' ' || before == u','
           || (isPlain(before) && isPlain(after) && !after.isLowSurrogate() && !after.isMark());
}

std::vector<qsizetype> softBreaks(QStringView text, qsizetype column)
{
    std::vector<qsizetype> cuts;
    qsizetype pieceStart = -column;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (endsABlock(text[at]))
            pieceStart = at + 1;
        else if (at > 0 && partsWell(text, at, at - pieceStart))
            cuts.push_back(pieceStart = at);
    }
    return cuts;
}

} // namespace tovra
