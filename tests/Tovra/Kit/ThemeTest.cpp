#include "tests/support/widgets/Driver.h"

namespace tovra::test {
namespace {

TEST(Theme, FollowsTheSettingsInPlace)
{
    Surface window;
    auto *label = new Label("Title", TextStyle::title, Palette::accent);
    Column{label}.attachTo(&window);
    showWindow(window);

    const struct
    {
        const char *appearance, *accent;
        QRgb base, ink;
    } cases[] = {
        {"dark", "teal", 0x1A1A1A, 0x19A88E},
        {"black", "blue", 0x000000, 0x5A98FF},
        {"Dark", "mauve", 0xFFFFFF, 0x0F8A7A},
    };
    for (const auto &[appearance, accent, base, ink] : cases) {
        Settings::shared().set(Preferences::appearance, appearance);
        Settings::shared().set(Preferences::accentColor, accent);
        EXPECT_EQ(window.grab().toImage().pixelColor(1, 1), QColor(base)) << appearance;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(ink)) << accent;
    }

    for (const auto &[scale, pixels] : {std::pair{1.5, 33}, {-1.0, 22}}) {
        Settings::shared().set(Preferences::appTextScale, scale);
        EXPECT_EQ(label->font().pixelSize(), pixels);
    }
}

TEST(Theme, MatchingADarkSystemGivesGraphite)
{
    Palette::load(true);
    EXPECT_EQ(Palette::base(), QColor(26, 26, 26));
    Theme::shared().apply();
}

TEST(EditorZoom, StaysWithinItsLimits)
{
    for (const auto &[from, step, to] : {std::tuple{0.0, 1, 14.0}, {30.0, 1, 30.0}, {9.5, -1, 9.0}}) {
        Settings::shared().set(Preferences::editorFontSize, from);
        EditorZoom::step(step);
        EXPECT_EQ(EditorFont::current().pixelSize(), to);
    }
}

TEST(Symbols, AreTintedAndDrawnAtTheScreensDensity)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    Symbols::paint(painter, "tablecells", {0, 0, 16, 16}, Qt::red, 16);
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 12), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(2, 12), QColor(Qt::white));
}

} // namespace
} // namespace tovra::test
