#include "Tovra/Editor/ColoredLine.h"

#include "Tovra/Kit/Font.h"

#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovra::test {

namespace {

/// A colour for each run of letters, digits, quoted text or punctuation, as tokens have; spaces stay plain.
ColorRuns tokenColors(const QString &text)
{
    const QColor colors[] = {QColor(180, 40, 160), QColor(200, 110, 20), QColor(30, 140, 60), QColor(90, 90, 200)};
    static const QRegularExpression token(R"('[^']*'?|\w+|[^\w\s'])");
    ColorRuns runs;
    for (const QRegularExpressionMatch &match : token.globalMatch(text)) {
        runs.push_back(
            {int(match.capturedStart()), int(match.capturedLength()), colors[runs.size() % std::size(colors)]});
    }
    return runs;
}

void layOut(QTextLayout &layout, qreal width)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition({4, y});
        y += row.height();
    }
    layout.endLayout();
}

QImage blank()
{
    QImage image(480, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 248));
    return image;
}

} // namespace

TEST(ColoredLine, DrawsWhatTheLayoutDrawsWithTheColoursAsFormats)
{
    const struct
    {
        const char *name;
        QString text;
        qreal width;
    } cases[] = {
        {"tokens", "SELECT o.id, c.email, 'Ada', 42 FROM orders o -- who", 460},
        {"rows", "SELECT 'a long quote that the rows part', 1024, 'Ada', 1024, 'Ada', x.y", 150},
        {"tabs", "SELECT\t1,\t'x'\t-- tab", 460},
        {"another font", "SELECT '😀 ok', 1, '中文', 2", 460},
        {"right to left", "SELECT 'שלום עולם', 1, 'مرحبا', x", 460},
        {"marks", "SELECT 'e\u0301a\u0308', ñ, 1", 460},
    };
    const QFont font = EditorFont::current();
    for (const auto &[name, text, width] : cases) {
        const ColorRuns runs = tokenColors(text);
        QTextLayout formatted(text, font), plain(text, font);
        QList<QTextLayout::FormatRange> formats;
        for (const ColorRun &run : runs) {
            formats.append({run.start, run.length, {}});
            formats.last().format.setForeground(run.color);
        }
        formatted.setFormats(formats);
        layOut(formatted, width);
        layOut(plain, width);
        QImage expected = blank(), drawn = blank();
        for (auto [image, layout] : {std::pair(&expected, &formatted), {&drawn, &plain}}) {
            QPainter painter(image);
            painter.setPen(QColor(20, 20, 20));
            if (layout == &formatted)
                layout->draw(&painter, {2, 3});
            else
                drawColored(painter, *layout, text, {2, 3}, runs, image->rect());
        }
        EXPECT_NE(expected, blank()) << name;
        EXPECT_EQ(drawn, expected) << name;
    }
}

} // namespace tovra::test
