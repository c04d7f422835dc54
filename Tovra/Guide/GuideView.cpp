#include "Tovra/Guide/GuideView.h"

#include "Tovra/Guide/GuideContent.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace tovra {

namespace {

/// The dots under a tour step: the current one in the accent.
class StepDots : public QWidget
{
public:
    StepDots(int count, int current) : m_count(count), m_current(current)
    {
        setFixedSize(count * scaled(13), scaled(8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int index = 0; index < m_count; ++index) {
            painter.setBrush(index == m_current ? Palette::accent() : faded(Palette::secondary(), 0.3));
            painter.drawEllipse(QRectF(index * scaled(13), 0.5, scaled(7), scaled(7)));
        }
    }

private:
    int m_count;
    int m_current;
};

/// A key chip beside a feature's title.
class KeyChip : public QWidget
{
public:
    explicit KeyChip(QString keys) : m_keys(std::move(keys))
    {
        setObjectName("keys");
        setAccessibleName(m_keys);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const QString &keys() const { return m_keys; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_keys) + 12, metrics.height() + 4};
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::ApplicationFontChange)
            setFont(Font::kStyle(TextStyle::callout, Font::Design::monospaced));
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Painting::fillRounded(painter, rect(), 5, faded(Palette::text(), 0.07));
        Painting::text(painter, rect().adjusted(6, 0, -6, 0), m_keys, font(), Palette::text());
    }

private:
    QString m_keys;
};

/// The comparison, painted as one table: the features down the side, Tovra and the other kinds of tool across.
class ComparisonTable : public QWidget
{
public:
    ComparisonTable()
    {
        setObjectName("comparison");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Theme::follow(this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override
    {
        int height = headerHeight() + scaled(8);
        for (const ComparisonGroup &group : GuideContent::comparison())
            height += groupHeight() + int(group.rows.size()) * rowHeight();
        return {scaled(640), height};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        Painting::box(painter, frame, 12, faded(Palette::panel(), 0.5), Palette::line());
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(frame, 12, 12);
        painter.setClipPath(clip);

        const auto &others = GuideContent::competitors();
        // One size for every feature, so that the column reads evenly.
        QString longest;
        for (const ComparisonGroup &group : GuideContent::comparison()) {
            for (const ComparisonRow &row : group.rows) {
                const QString feature = nativeText(row.feature);
                if (QFontMetrics(Font::kStyle(TextStyle::body)).horizontalAdvance(feature)
                    > QFontMetrics(Font::kStyle(TextStyle::body)).horizontalAdvance(longest))
                    longest = feature;
            }
        }
        m_featureFont = fitting(Font::kStyle(TextStyle::body), longest, featureWidth() - 16, 0.85);
        int y = 0;
        paintRow(painter, y, headerHeight(), {}, "Tovra", others, true, false);
        painter.fillRect(QRect(0, headerHeight() - 1, width(), 1), Palette::line());
        y += headerHeight();
        for (const ComparisonGroup &group : GuideContent::comparison()) {
            const QFont font = Font::kStyle(TextStyle::caption, QFont::DemiBold);
            Painting::text(painter, QRect(12, y + scaled(12), width() - 24, groupHeight() - scaled(12)),
                           group.title.toUpper(), font, Palette::secondary());
            y += groupHeight();
            for (size_t index = 0; index < group.rows.size(); ++index) {
                const ComparisonRow &row = group.rows[index];
                paintRow(painter, y, rowHeight(), nativeText(row.feature), row.tovra, row.others, false,
                         index % 2 == 0);
                y += rowHeight();
            }
        }
        painter.restore();
    }

private:
    QFont m_featureFont;

    int headerHeight() const { return scaled(40); }
    int rowHeight() const { return scaled(30); }
    int groupHeight() const { return scaled(32); }
    int featureWidth() const { return std::min(scaled(210), width() * 7 / 20); }

    /// The font, made up to `least` of its size smaller when the text, or in a header its longest word, would not
    /// fit otherwise.
    static QFont fitting(QFont font, const QString &text, int width, double least = 0.8, bool byWord = false)
    {
        int widest = 0;
        for (const QString &part : byWord ? text.split(' ') : QStringList{text})
            widest = std::max(widest, QFontMetrics(font).horizontalAdvance(part));
        if (widest > width)
            font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(least, double(width) / widest))));
        return font;
    }

    void paintRow(QPainter &painter, int y, int height, const QString &feature, const QString &tovra,
                  const std::vector<QString> &others, bool header, bool striped) const
    {
        if (striped)
            painter.fillRect(QRect(0, y, width(), height), faded(Palette::text(), 0.035));
        Painting::text(painter, QRect(12, y, featureWidth() - 16, height), feature, m_featureFont, Palette::text());
        const int cells = int(others.size()) + 1;
        const double cellWidth = double(width() - featureWidth()) / cells;
        const auto cell = [&](int index) {
            return QRect(featureWidth() + int(index * cellWidth), y, int(cellWidth), height);
        };
        painter.fillRect(cell(0), faded(Palette::accent(), header ? 0.18 : 0.08));
        paintValue(painter, cell(0), tovra, header);
        for (int index = 0; index < int(others.size()); ++index)
            paintValue(painter, cell(index + 1), others[size_t(index)], header);
    }

    void paintValue(QPainter &painter, const QRect &area, const QString &value, bool header) const
    {
        const QRect inside = area.adjusted(4, 0, -4, 0);
        if (header) {
            // Up to two lines, so that the kinds of tool keep their names.
            painter.save();
            painter.setFont(
                fitting(Font::kStyle(TextStyle::caption, QFont::DemiBold), value, inside.width(), 0.8, true));
            painter.setPen(Palette::text());
            painter.drawText(inside, Qt::AlignCenter | Qt::TextWordWrap, value);
            painter.restore();
        } else if (value == "✓")
            Symbols::paint(painter, "checkmark", area, Palette::success(), scaled(13));
        else if (value == "—")
            Painting::text(painter, inside, "–", Font::kStyle(TextStyle::body), Palette::tertiary(), Qt::AlignHCenter);
        else
            Painting::text(painter, inside, value, fitting(Font::kStyle(TextStyle::caption), value, inside.width()),
                           Palette::secondary(), Qt::AlignHCenter);
    }
};

Label *wrapped(const QString &text, TextStyle style, Ink ink = Palette::text)
{
    return (new Label(nativeText(text), style, std::move(ink)))->wrapping();
}

QWidget *featureCard(const GuideFeature &feature)
{
    Column card{
        Row{grow((new Label(nativeText(feature.title), TextStyle::headline))->weight(QFont::DemiBold)->wrapping()),
            aligned(feature.shortcut ? new KeyChip(nativeText(*feature.shortcut)) : nullptr, Qt::AlignTop)}
            .spacing(12),
    };
    if (!feature.detail.isEmpty())
        card.add(wrapped(feature.detail, TextStyle::body, Palette::secondary));
    if (feature.example) {
        // It wraps rather than widen the page in a small window.
        auto *example = (new Label(nativeText(*feature.example)))->monospaced()->selectable()->wrapping();
        card.add(Column{example}.margins(10).on(Surface::Level::well));
    }
    QWidget *widget = card.spacing(6).widget();
    widget->setObjectName("feature");
    widget->setAccessibleName(feature.title);
    return widget;
}

QWidget *sectionPage(const GuideSection &section)
{
    Column page{new PageHeader(nativeText(section.title), nativeText(section.intro))};
    for (size_t index = 0; index < section.features.size(); ++index) {
        page.add(featureCard(section.features[index]));
        if (index + 1 < section.features.size())
            page.add(new Hairline);
    }
    return page.spacing(18).widget();
}

QWidget *comparisonPage()
{
    Column ahead{(new Label("Where the others are ahead", TextStyle::headline))->weight(QFont::DemiBold)};
    for (const QString &note : GuideContent::othersAhead())
        ahead.add(Row{aligned(new SymbolView("minus"), Qt::AlignTop),
                      grow(wrapped(note, TextStyle::callout, Palette::secondary))});
    return Column{
        new PageHeader("Tovra vs. other database apps",
                       "Where Tovra stands against five common kinds of MySQL client."),
        new ComparisonTable,
        wrapped("Each column stands for a kind of tool, not for one product. Products and their editions differ "
                "(free and paid tiers), and features change — check the one you have in mind before deciding.",
                TextStyle::caption, Palette::secondary),
        gap(6),
        ahead.spacing(6),
    }
        .spacing(16)
        .widget();
}

ListRow sidebarHeading(const char *title)
{
    return {.title = QString(title).toUpper(), .heading = true};
}

} // namespace

GuideView::GuideView(QWidget *owner, AppModel &app)
    : Sheet(owner, 940), m_guide(app.guide()), m_sidebar(named(new RowList, "guidePages")),
      m_page(named(new QWidget, "guidePage"))
{
    setObjectName("guide");
    setAccessibleName("Tovra Guide");
    setContentsMargins({});
    setPreferredSize(940, 640);

    auto *done = named(new Button("Done"), "done");
    done->onClick([this] { accept(); });
    auto *scroll = named((new ScrollArea(m_page))->readableByKeys(), "guideBody");
    Column{
        Row{new SymbolView("book", Palette::accent, 16),
            (new Label("Tovra Guide", TextStyle::headline))->weight(QFont::DemiBold), stretch, done}
            .margins(16, 12)
            .on(Surface::Level::panel),
        new Hairline,
        grow(Row{
            withWidth(Column{m_sidebar}.margins(8).on(Surface::Level::panel), 210),
            new Hairline(Qt::Vertical),
            grow(scroll),
        }
                 .spacing(0)),
    }
        .spacing(0)
        .attachTo(this);

    connect(m_sidebar, &RowList::chosen, this, [this](int index) {
        if (index >= 0 && index < int(m_rowPages.size()) && !m_rowPages[size_t(index)].isEmpty())
            m_guide.setPage(m_rowPages[size_t(index)]);
    });
    connect(&m_guide, &GuideState::pageChanged, this, [this] {
        showSidebar();
        showPage();
    });
    connect(&m_guide, &GuideState::tourStepChanged, this, [this] {
        m_shown.clear();
        showPage();
    });
    m_guide.presented();
    showSidebar();
    showPage();
}

GuideView *GuideView::present(QWidget *owner, AppModel &app, const QString &page)
{
    if (!page.isEmpty())
        app.guide().setPage(page);
    if (auto *open = owner->window()->findChild<GuideView *>(); open && open->isVisible())
        return open;
    auto *guide = new GuideView(owner, app);
    guide->open();
    return guide;
}

void GuideView::showSidebar()
{
    std::vector<ListRow> rows{{.symbol = "play.circle", .title = "Quick tour", .accentBar = true},
                              sidebarHeading("Features")};
    m_rowPages = {GuideState::tourPage, {}};
    for (const GuideSection &section : GuideContent::sections()) {
        rows.push_back({.symbol = section.icon, .title = nativeText(section.title), .accentBar = true});
        m_rowPages.push_back(section.id);
    }
    rows.push_back(sidebarHeading("Tovra vs. others"));
    rows.push_back({.symbol = "tablecells", .title = "Comparison", .accentBar = true});
    m_rowPages.insert(m_rowPages.end(), {QString(), GuideState::comparisonPage});
    m_sidebar->setRows(std::move(rows));
    const auto found = std::ranges::find(m_rowPages, m_guide.page());
    m_sidebar->setCurrentRow(m_guide.page().isEmpty() || found == m_rowPages.end() ? -1
                                                                                   : int(found - m_rowPages.begin()));
}

void GuideView::showPage()
{
    const QString &key = m_guide.page();
    const GuideSection *section = GuideContent::section(key);
    const QString shown = key == GuideState::comparisonPage || section ? key : QString(GuideState::tourPage);
    if (shown == m_shown)
        return;
    m_shown = shown;
    QWidget *page = shown == GuideState::tourPage ? tourPage() : section ? sectionPage(*section) : comparisonPage();
    page->setMaximumWidth(std::min(page->maximumWidth(), scaled(860)));
    replaceContent(m_page, Column{Row{grow(page, 100), stretch}, stretch}.margins(28));
    // The button that was pressed is gone with the old page; Return goes on to the tour's next step.
    if (shown == GuideState::tourPage)
        page->findChild<QWidget *>("next")->setFocus();
}

QWidget *GuideView::tourPage()
{
    const int step = m_guide.tourStep();
    const TourStep &shown = GuideContent::tour()[size_t(step)];
    const bool isLast = step == GuideState::tourLength - 1;
    const auto toFeatures = [this] { m_guide.setPage(GuideContent::sections().front().id); };

    auto *back = named(new Button("Back"), "back");
    back->setEnabled(step > 0);
    back->onClick([this, step] { m_guide.setTourStep(step - 1); });
    Button *skip = isLast ? nullptr : named(new Button("Skip tour", Button::Role::plain), "skip");
    if (skip)
        skip->onClick(toFeatures);
    auto *next = named(new Button(isLast ? "Explore all features" : "Next", Button::Role::primary), "next");
    next->onClick(isLast ? std::function<void()>(toFeatures) : [this, step] { m_guide.setTourStep(step + 1); });

    auto *title = named(new Label(nativeText(shown.title), TextStyle::title), "tourTitle");
    title->weight(QFont::DemiBold);
    QWidget *page =
        Column{
            named(new Label("Step " + QString::number(step + 1) + " of " + QString::number(GuideState::tourLength),
                            TextStyle::caption, Palette::secondary),
                  "tourStep"),
            new SymbolView(shown.icon, Palette::accent, 40),
            title,
            wrapped(shown.body, TextStyle::title3),
            Row{aligned(new SymbolView("lightbulb"), Qt::AlignTop),
                grow(wrapped(shown.tip, TextStyle::callout, Palette::secondary))},
            new StepDots(GuideState::tourLength, step),
            Row{back, stretch, skip, next},
        }
            .spacing(18)
            .widget();
    page->setMaximumWidth(scaled(620));
    // Within the step, the arrows walk the tour and Return presses the step's own button, whichever has the focus:
    // a button would hand the focus on to its neighbour, which may be Done.
    const auto bind = [page](const char *glyphs, std::function<void()> run) {
        auto *shortcut = new QShortcut(page);
        shortcut->setKeys(keySequences(glyphs));
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, page, std::move(run));
    };
    bind("Right", [this, step, isLast] {
        if (!isLast)
            m_guide.setTourStep(step + 1);
    });
    bind("Left", [this, step] {
        if (step > 0)
            m_guide.setTourStep(step - 1);
    });
    bind("↩", [next] { next->click(); });
    return page;
}

} // namespace tovra
