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
        {"dark", "teal", 0x1A1A1A, 0x1DC4A7},
        {"black", "blue", 0x000000, 0x5D9AFF},
        {"Dark", "mauve", 0xFFFFFF, 0x0C6F62},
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

/// The contrast of two opaque colours, as the accessibility guidelines define it.
double contrast(const QColor &one, const QColor &other)
{
    const auto luminance = [](const QColor &color) {
        const auto channel = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const auto [dark, light] = std::minmax({luminance(one), luminance(other)});
    return (light + 0.05) / (dark + 0.05);
}

TEST(Theme, EveryTextRoleReadsOnEverySurfaceInEveryAppearance)
{
    using Role = QColor (*)();
    const std::pair<const char *, Role> inks[] = {
        {"text", Palette::text},       {"secondary", Palette::secondary}, {"tertiary", Palette::tertiary},
        {"accent", Palette::accent},   {"danger", Palette::danger},       {"warning", Palette::warning},
        {"success", Palette::success}, {"keyword", Palette::keyword},     {"function", Palette::function},
        {"string", Palette::string},   {"number", Palette::number},       {"identifier", Palette::identifier},
        {"comment", Palette::comment},
    };
    const std::pair<const char *, Role> surfaces[] = {
        {"base", Palette::base},         {"panel", Palette::panel}, {"elevated", Palette::elevated},
        {"floating", Palette::floating}, {"field", Palette::field}, {"control", Palette::control},
    };
    const std::pair<const char *, Role> overlays[] = {
        {"", [] { return QColor(Qt::transparent); }},
        {" striped", Palette::stripe},
        {" under the pointer", Palette::hover},
        {" selected", Palette::selection},
    };
    for (const char *appearance : {"light", "dark", "black"}) {
        Settings::shared().set(Preferences::appearance, appearance);
        for (const Palette::Accent &accent : Palette::accents()) {
            Settings::shared().set(Preferences::accentColor, accent.id);
            std::vector<std::pair<QString, QColor>> roles;
            for (const auto &[name, ink] : inks)
                roles.emplace_back(name, ink());
            for (const ColorTag tag : allCases<ColorTag>())
                roles.emplace_back(QString("tag ") + enumCase(tag).raw, Palette::color(tag));
            for (const auto &[surface, ground] : surfaces) {
                for (const auto &[overlay, tint] : overlays) {
                    const QColor under = blended(ground(), tint());
                    for (const auto &[role, ink] : roles) {
                        EXPECT_GE(contrast(ink, under), 4.5) << role.toStdString() << " on " << surface << overlay
                                                             << ", " << appearance << ", " << accent.id;
                    }
                }
            }
            EXPECT_GE(contrast(Palette::onAccent(), Palette::accent()), 4.5) << appearance << ", " << accent.id;
        }
    }
    Settings::shared().set(Preferences::accentColor, "teal");
}

// A button that is off reads as off in every appearance: in a dark one a faded accent face still looked on.
TEST(Theme, ADisabledButtonReadsPlainlyOff)
{
    using Role = Button::Role;
    Surface window;
    std::vector<std::pair<Button *, Button *>> pairs;
    Column rows;
    for (const auto &[role, title] : {std::pair{Role::primary, "Review & Apply…"},
                                      {Role::secondary, "Revert"},
                                      {Role::destructive, "Drop"},
                                      {Role::plain, "Export"}}) {
        auto *on = new Button(title, role, "square.and.arrow.up"),
             *off = new Button(title, role, "square.and.arrow.up");
        off->setEnabled(false);
        pairs.emplace_back(on, off);
        rows.add(Row{on, off, stretch}.spacing(12));
    }
    rows.spacing(12).margins(20).attachTo(&window);
    showWindow(window, {360, 220});

    // The face beside the title, and of everything painted the ink that stands out most from it.
    const auto read = [](Button *button) {
        const QImage image = button->grab().toImage();
        const QColor face = image.pixelColor(4, image.height() / 2);
        QColor ink = face;
        // Inside the rounded corners and the frame.
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            for (int x = 2; x < image.width() - 2; ++x) {
                if (const QColor pixel = image.pixelColor(x, y); contrast(pixel, face) > contrast(ink, face))
                    ink = pixel;
            }
        }
        return std::pair{face, ink};
    };
    snapshot(&window, "buttons");
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::black}) {
        Palette::setMode(appearance);
        settle();
        const QColor ground = Palette::base();
        for (const auto &[on, off] : pairs) {
            const auto [onFace, onInk] = read(on);
            const auto [offFace, offInk] = read(off);
            const std::string name = on->title().toStdString() + " in " + rawValue(appearance).toStdString();
            EXPECT_GE(contrast(onInk, onFace), 4.5) << name;
            // Its title fades, and a filled face gives up its colour, which would still read as on.
            EXPECT_LE(contrast(offInk, offFace), 3) << name;
            EXPECT_LE(contrast(offFace, ground), 1.3) << name;
            EXPECT_LT(offFace.hsvSaturationF(), 0.1) << name;
        }
    }
    Palette::setMode(AppAppearance::light);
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

/// A box on whole pixels is drawn in pieces, which must look as the outlined path does wherever it lies, whatever lies
/// under it: at most one step of a colour apart where the corners blend.
TEST(Painting, ABoxLooksAsItsPathDoes)
{
    QImage under(160, 90, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < under.height(); ++y) {
        for (int x = 0; x < under.width(); ++x)
            under.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    }
    const struct
    {
        QRectF area;
        double radius;
        QColor fill, outline;
        QPoint shift;
    } boxes[] = {
        {{4, 3, 150, 80}, Metrics::cardRadius, Qt::white, QColor(0, 0, 0, 23), {}},
        {{0, 0, 30, 26}, Metrics::controlRadius, QColor(0, 0, 0, 18), QColor(0, 0, 0, 38), {7, 5}},
        {{9, 11, 14, 12}, 5.5, QColor(0x25, 0x25, 0x25), QColor(255, 255, 255, 18), {}},
        {{2, 2, 60, 40}, 0, Qt::darkBlue, QColor(255, 255, 255, 100), {}},
        // Those that are not on whole pixels, or too small for their corners, are drawn as a path.
        {{2.5, 2, 60, 40}, 8, Qt::white, Qt::black, {}},
        {{2, 2, 16, 60}, 8, Qt::white, Qt::black, {}},
    };
    for (const auto &[area, radius, fill, outline, shift] : boxes) {
        QImage drawn = under.copy(), expected = under.copy();
        QPainter painter(&drawn);
        painter.translate(shift);
        Painting::box(painter, area, radius, fill, outline);
        painter.end();
        painter.begin(&expected);
        painter.translate(shift);
        Painting::fillRounded(painter, area, radius, fill);
        Painting::strokeRounded(painter, area, radius, outline);
        painter.end();
        int furthest = 0;
        for (int y = 0; y < under.height(); ++y) {
            for (int x = 0; x < under.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                furthest = std::max({furthest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(furthest, 1) << area.x() << ' ' << area.width() << ' ' << radius;
    }
}

} // namespace
} // namespace tovra::test
