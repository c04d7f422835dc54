#include "Tovra/Kit/UIText.h"

#include "TovraCore/Base/Text.h"

#include <QHelpEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace tovra {

bool showCutText(QWidget *control, QEvent *event, const QString &text, const std::function<int()> &neededWidth)
{
    if (event->type() != QEvent::ToolTip || !control->toolTip().isEmpty() || text.isEmpty()
        || neededWidth() <= control->width())
        return false;
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text), control);
    return true;
}

namespace {

/// Adds up the widths of characters, each measured once for as long as the font stays.
class Advances
{
public:
    explicit Advances(const QFont &font) : m_font(font), m_metrics(font) {}

    /// Those of the font, kept from one tip to the next: a window's many tips share most of their characters.
    static Advances &of(const QFont &font)
    {
        thread_local std::optional<Advances> known;
        if (!known || known->m_font != font)
            known.emplace(font);
        return *known;
    }

    qreal of(QStringView text)
    {
        qreal sum = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const qsizetype length = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            const QStringView character = text.sliced(at, length);
            const char32_t key =
                length == 2 ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
            auto known = m_known.find(key);
            if (known == m_known.end())
                known = m_known.insert(key, m_metrics.horizontalAdvance(character.toString()));
            sum += *known;
            at += length - 1;
        }
        return sum;
    }

private:
    QFont m_font;
    QFontMetricsF m_metrics;
    QHash<char32_t, qreal> m_known;
};

/// The width of a tip's row, in the tip's font.
qreal rowWidth(Advances &advances)
{
    return 80 * advances.of(u"x");
}

/// The text with a line break wherever a tip's line is full: where a line may end, or, in a word wider than a line,
/// between two characters. Measured by the widths of its characters, the text is not laid out here at all; a tip that
/// wraps itself lays a long text out again for every size that it tries.
QString wrappedForToolTip(const QString &text)
{
    Advances &advances = Advances::of(QToolTip::font());
    const qreal width = rowWidth(advances);
    QString wrapped;
    qsizetype rowStart = 0;
    const auto endRow = [&](QStringView line, qsizetype end) {
        QStringView row = line.sliced(rowStart, end - rowStart);
        while (row.endsWith(u' '))
            row.chop(1);
        wrapped += row;
        wrapped += u'\n';
        rowStart = end;
    };
    for (const QStringView line : QStringView(text).split(u'\n')) {
        QTextBoundaryFinder ends(QTextBoundaryFinder::Line, line);
        rowStart = 0;
        qreal used = 0; ///< by the row up to `from`
        for (qsizetype from = 0, to = ends.toNextBoundary(); to > 0; from = to, to = ends.toNextBoundary()) {
            const QStringView piece = line.sliced(from, to - from);
            QStringView inked = piece;
            while (inked.endsWith(u' '))
                inked.chop(1);
            const qreal inkedWidth = advances.of(inked);
            if (used > 0 && used + inkedWidth > width) {
                endRow(line, from);
                used = 0;
            }
            if (inkedWidth > width) {
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
                characters.setPosition(int(from));
                qreal taken = 0;
                for (qsizetype at = from, next = characters.toNextBoundary(); next > 0 && next <= to;
                     at = next, next = characters.toNextBoundary()) {
                    const qreal more = advances.of(line.sliced(at, next - at));
                    if (taken > 0 && taken + more > width) {
                        endRow(line, at);
                        taken = 0;
                    }
                    taken += more;
                }
                used = taken;
            } else {
                used += advances.of(piece);
            }
        }
        wrapped += line.sliced(rowStart);
        wrapped += u'\n';
    }
    wrapped.chop(1);
    return wrapped;
}

/// Ends the last row of a cut tip in an ellipsis, within the row's width: its last characters give way if need be.
void endWithEllipsis(QString &shown)
{
    Advances &advances = Advances::of(QToolTip::font());
    const qreal room = rowWidth(advances) - advances.of(u"…");
    const qsizetype rowStart = shown.lastIndexOf(u'\n') + 1;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.toEnd();
    while (shown.size() > rowStart && advances.of(QStringView(shown).sliced(rowStart)) > room)
        shown.truncate(std::max(rowStart, characters.toPreviousBoundary()));
    while (shown.endsWith(u' '))
        shown.chop(1);
    shown += u'…';
}

} // namespace

QString plainToolTip(const QString &text)
{
    // A tip is read at a glance, and Qt lays it out and shapes all of its text twice on its way to the screen, at a
    // cost that grows with each character (and with each change of script, as in Japanese): so a tip holds a few
    // rows, and what lies past them is cut.
    constexpr qsizetype longest = 1000;
    constexpr int tallest = 10;

    QString shown =
        wrappedForToolTip(text.size() > longest ? firstCharacters(text.left(2 * longest), longest) + "…" : text);
    qsizetype end = -1;
    for (int rows = 0; rows < tallest; ++rows) {
        if ((end = shown.indexOf(u'\n', end + 1)) < 0)
            break;
    }
    if (end >= 0) {
        shown.truncate(end);
        if (!shown.endsWith(u'…'))
            endWithEllipsis(shown);
    }
    // Qt reads a tip as markup when its first line holds what looks like a tag or an entity, and then lays it out as
    // a document, several times over. An invisible joiner after each '<' and '&' of that line keeps it plain text.
    if (Qt::mightBeRichText(shown)) {
        for (qsizetype at = 0; at < shown.size() && shown[at] != u'\n'; ++at) {
            if (shown[at] == u'<' || shown[at] == u'&')
                shown.insert(++at, QChar(0x2060));
        }
    }
    return shown;
}

QString plainTitle(const QString &text)
{
    return QString(text).replace('&', "&&").replace('\t', ' ').replace('\n', ' ');
}

} // namespace tovra
