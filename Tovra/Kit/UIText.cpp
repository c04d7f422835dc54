#include "Tovra/Kit/UIText.h"

#include "TovraCore/Base/Text.h"

#include <QTextDocument>

namespace tovra {

QString plainToolTip(const QString &text)
{
    constexpr qsizetype longest = 2000;
    constexpr qsizetype longestLine = 100;

    const QString shown = text.size() > longest ? firstCharacters(text.left(2 * longest), longest) + "…" : text;
    const bool wraps =
        std::ranges::any_of(shown.split('\n'), [](const QString &line) { return line.size() > longestLine; });
    if (!wraps && !Qt::mightBeRichText(shown))
        return shown;
    return QString("<div style='white-space:%1'>%2</div>").arg(wraps ? "pre-wrap" : "pre", shown.toHtmlEscaped());
}

QString plainTitle(const QString &text)
{
    return QString(text).replace('&', "&&").replace('\t', ' ').replace('\n', ' ');
}

} // namespace tovra
