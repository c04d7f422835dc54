#include "tests/support/widgets/Driver.h"

#include <QStyleFactory>
#include <QTest>
#include <QTextLayout>

namespace tovra::test {
namespace {

const QString longParagraph = "Restores 150 databases (shop_1, shop_3, shop_5, shop_7, shop_9, shop_11, shop_13, "
                              "shop_15 and 142 more) to Staging. Existing tables are left untouched.";

/// The text on the lines where Qt's layout breaks it within `width`.
QString brokenText(const QString &text, const QFont &font, int width,
                   QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Spaces at the end of a line take no room, as on a line the label breaks itself.
            QString shown = paragraph.mid(line.textStart(), line.textLength());
            while (shown.endsWith(u' '))
                shown.chop(1);
            lines << shown;
        }
        layout.endLayout();
    }
    return lines.join(u'\n');
}

QImage picture(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

/// A label measures and draws its text as Qt's own label does, though it measures once per text.
TEST(Label, SizesAndDrawsAsQtsLabel)
{
    const struct
    {
        QString text;
        TextStyle style;
        bool wraps;
        Qt::Alignment alignment;
    } cases[] = {
        {"Preflight", TextStyle::headline, false, Qt::AlignLeft | Qt::AlignVCenter},
        {longParagraph, TextStyle::callout, true, Qt::AlignLeft | Qt::AlignVCenter},
        {longParagraph, TextStyle::caption, true, Qt::AlignCenter},
        {longParagraph, TextStyle::body, true, Qt::AlignRight | Qt::AlignTop},
        {"First line\nsecond line, which is a little longer\n\nafter a blank  line  ", TextStyle::body, true,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"Two\nlines", TextStyle::title, false, Qt::AlignLeft | Qt::AlignVCenter},
        {"/a/path/that/has/no/place/to/break/it/anywhere/along/its/length.json and more", TextStyle::callout, true,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"“Quoted” — with a dash, an ellipsis… and ✓ ⚠ signs", TextStyle::subheadline, true, Qt::AlignHCenter},
        // Words that are wider than the line is are broken between characters.
        {"Unknown data type: 'no_such_type_that_exists_in_any_version_of_the_server'", TextStyle::body, true,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"https://example.com/downloads/a_very_long_file_name_without_spaces.tar.gz  then\n"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ok",
         TextStyle::caption, true, Qt::AlignCenter},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff jjjjjjjjjjjjjjjjjjjjjjjjjjjjjj",
         TextStyle::title, true, Qt::AlignRight | Qt::AlignTop},
    };
    for (const auto &[text, style, wraps, alignment] : cases) {
        Surface window;
        auto *ours = new Label(text, style);
        auto *qts = new QLabel(text);
        qts->setTextFormat(Qt::PlainText);
        qts->setFont(ours->font());
        qts->setPalette(ours->palette());
        for (QLabel *label : {static_cast<QLabel *>(ours), qts}) {
            label->setWordWrap(wraps);
            label->setAlignment(alignment);
        }
        Column{ours, qts}.attachTo(&window);
        showWindow(window);
        // Drawn in the ink for disabled text too.
        window.setEnabled(alignment & Qt::AlignRight);

        const QString context = text.left(20) + (wraps ? " wrapping" : "");
        // The width it would like may differ by a pixel's rounding; where the lines break may not.
        const auto nearly = [&](QSize size, QSize expected) {
            EXPECT_NEAR(size.width(), expected.width(), 1) << context.toStdString();
            EXPECT_EQ(size.height(), expected.height()) << context.toStdString();
        };
        // Without a width, a label that wraps tries 80 characters, then a half and a quarter of that.
        const int tried = ours->fontMetrics().averageCharWidth() * 80;
        const bool wordsFit = !wraps || std::ranges::all_of(std::array{tried, tried / 2, tried / 4}, [&](int width) {
            return brokenText(text, ours->font(), width)
                   == brokenText(text, ours->font(), width, QTextOption::WordWrap);
        });
        const QSize least = qts->minimumSizeHint().boundedTo({wraps ? scaled(80) : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
        if (wordsFit) {
            nearly(ours->sizeHint(), qts->sizeHint());
            EXPECT_EQ(ours->minimumSizeHint(), least) << context.toStdString();
        } else {
            // Where Qt's label would let a word run past its end, the size it likes holds the words broken.
            const QSize liked = ours->sizeHint();
            EXPECT_LT(liked.width(), qts->sizeHint().width()) << context.toStdString();
            EXPECT_EQ(ours->heightForWidth(liked.width()), liked.height()) << context.toStdString();
            EXPECT_EQ(ours->minimumSizeHint(),
                      QSize(least.width(), std::min(liked.height(), ours->heightForWidth(QWIDGETSIZE_MAX))))
                << context.toStdString();
        }
        // Qt's label lets a word wider than the line run past its end; where one is, the label is compared with
        // one that is given the text on the lines Qt's layout gives it when it breaks such words anywhere.
        auto *broken = new QLabel;
        broken->setTextFormat(Qt::PlainText);
        broken->setFont(ours->font());
        broken->setPalette(ours->palette());
        broken->setWordWrap(wraps);
        broken->setAlignment(alignment);
        // Apart, so that the window's layout doesn't give it its size.
        Surface apart;
        broken->setParent(&apart);
        apart.setEnabled(window.isEnabled());
        for (const int width : {0, 40, 97, 160, 233, 301, 480, 1000}) {
            broken->setText(wraps ? brokenText(text, ours->font(), width) : text);
            QLabel *expected =
                !wraps || broken->text() == brokenText(text, ours->font(), width, QTextOption::WordWrap) ? qts : broken;
            EXPECT_EQ(ours->heightForWidth(width), expected->heightForWidth(width)) << context.toStdString() << width;
            const int height = std::max(expected->heightForWidth(width), 1);
            ours->resize(width, height + 7);
            expected->resize(width, height + 7);
            EXPECT_EQ(picture(*ours), picture(*expected)) << context.toStdString() << width;
        }
        // A text that changes is measured anew.
        const QString changed = text + " and then some more words";
        ours->setText(changed);
        qts->setText(changed);
        broken->setText(wraps ? brokenText(changed, ours->font(), 160) : changed);
        EXPECT_EQ(ours->heightForWidth(160), (wordsFit ? qts : broken)->heightForWidth(160)) << context.toStdString();
        if (wordsFit)
            nearly(ours->sizeHint(), qts->sizeHint());
    }
}

/// A line drawn from what was shaped before looks as the painter draws it itself, whole or cut short.
TEST(Label, OneLineOfTextDrawsAsThePainterDoes)
{
    const QFont fonts[] = {Font::kStyle(TextStyle::body), Font::kStyle(TextStyle::caption, Font::Design::monospaced),
                           Font::kStyle(TextStyle::title)};
    for (const QFont &font : fonts) {
        for (const QString &text : {QString("shop_17"), QString("Exists · 3 tables · 1.2 MB"), longParagraph}) {
            for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
                for (const QRect area : {QRect(3, 2, 300, 21), QRect(0, 5, 57, 30), QRect(10, 0, 140, 18)}) {
                    QImage drawn(320, 40, QImage::Format_ARGB32), expected = drawn;
                    drawn.fill(Qt::white);
                    expected.fill(Qt::white);
                    {
                        QPainter painter(&drawn);
                        EXPECT_EQ(Painting::text(painter, area, text, font, Qt::black, alignment),
                                  QFontMetrics(font).horizontalAdvance(
                                      QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width())));
                    }
                    QPainter painter(&expected);
                    painter.setFont(font);
                    painter.setPen(Qt::black);
                    painter.drawText(area, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip,
                                     QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
                    painter.end();
                    EXPECT_EQ(drawn, expected) << text.left(10).toStdString() << area.width() << int(alignment);
                }
            }
        }
    }
}

/// The titles of Qt's own controls, drawn from text shaped before, look as Qt draws them.
TEST(Label, ControlTitlesDrawAsQtDrawsThem)
{
    const std::unique_ptr<QStyle> qts(QStyleFactory::create("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::darkBlue);
    for (const QString &text : {QString("Skip them — restore only the new ones"), QString("R&D"), QString("Two\nlines"),
                                QString("A title much too long for the little room that it is given")}) {
        for (const int flags : {int(Qt::AlignLeft | Qt::AlignVCenter), int(Qt::AlignCenter | Qt::TextShowMnemonic),
                                int(Qt::AlignRight | Qt::AlignBottom | Qt::TextHideMnemonic), int(Qt::AlignTop)}) {
            for (const QRect area : {QRect(4, 3, 290, 23), QRect(0, 0, 120, 13)}) {
                QImage drawn(300, 30, QImage::Format_ARGB32), expected = drawn;
                for (auto [image, style] : {std::pair(&drawn, QApplication::style()), {&expected, qts.get()}}) {
                    image->fill(Qt::white);
                    QPainter painter(image);
                    painter.setFont(Font::kStyle(TextStyle::body));
                    style->drawItemText(&painter, area, flags, palette, true, text, QPalette::WindowText);
                }
                EXPECT_EQ(drawn, expected) << text.toStdString() << flags << area.width();
            }
        }
    }
}

TEST(Label, SelectableTextSelectsWithTheMouse)
{
    Surface window;
    auto *label = (new Label("Copy this error message"))->selectable();
    Column{label}.attachTo(&window);
    showWindow(window);

    const int y = label->height() / 2;
    QTest::mousePress(label, Qt::LeftButton, {}, {1, y});
    QTest::mouseMove(label, {label->sizeHint().width() - 2, y});
    QTest::mouseRelease(label, Qt::LeftButton, {}, {label->sizeHint().width() - 2, y});
    EXPECT_EQ(label->selectedText(), "Copy this error message");

    // A new text is another text, with nothing selected.
    label->setText("Another message");
    EXPECT_EQ(label->selectedText(), "");
    QTest::mousePress(label, Qt::LeftButton, {}, {1, y});
    QTest::mouseMove(label, {label->sizeHint().width() - 2, y});
    QTest::mouseRelease(label, Qt::LeftButton, {}, {label->sizeHint().width() - 2, y});
    EXPECT_EQ(label->selectedText(), "Another message");
}

/// A wrapping label breaks a word too wide for it, so that all of it shows; one that lets such a word run past its
/// edge counts as cut.
TEST(Label, LongWordsShowWholeOrCountAsCut)
{
    const QString error = "Unknown data type: 'no_such_type_that_exists_in_any_version_of_the_server'";
    Surface window;
    auto *ours = (new Label(error))->wrapping();
    auto *qts = new QLabel(error);
    qts->setWordWrap(true);
    auto *selected = (new Label(error + " "))->wrapping()->selectable();
    Column{ours, qts, selected}.attachTo(&window);
    window.setFixedWidth(scaled(200));
    showWindow(window);
    click(selected);
    EXPECT_GE(ours->height(), 3 * ours->fontMetrics().lineSpacing());
    // Qt's own measuring serves while the text is selected, and lets the word run past.
    EXPECT_THAT(cutLabels(&window), testing::ElementsAre(error, error + " "));
    // Wide enough for it, no label is cut.
    window.setFixedWidth(scaled(700));
    EXPECT_THAT(cutLabels(&window), testing::IsEmpty());
}

} // namespace
} // namespace tovra::test
