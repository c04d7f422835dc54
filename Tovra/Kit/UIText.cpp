#include "Tovra/Kit/UIText.h"

#include "TovraCore/Base/Text.h"

#include <QHelpEvent>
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
