#include "Tovra/Query/PlanView.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Analysis/PlanAnalyzer.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QStackedLayout>

namespace tovra {

namespace {

/// The lines that tie a step to its parent. `continues` tells for each level whether more steps follow on it.
class Branches : public QWidget
{
public:
    explicit Branches(std::vector<bool> continues) : m_continues(std::move(continues))
    {
        Theme::follow(this, [this] { setFixedWidth(int(m_continues.size()) * scaled(indent)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int elbow = height() / 2;
        for (size_t level = 0; level < m_continues.size(); ++level) {
            const int x = int(level) * scaled(indent) + scaled(indent) / 2;
            const bool isOwn = level + 1 == m_continues.size();
            if (m_continues[level] || isOwn)
                painter.fillRect(x, 0, 1, m_continues[level] ? height() : elbow + 1, Palette::border());
            if (isOwn)
                painter.fillRect(x + 1, elbow, width() - x - 4, 1, Palette::border());
        }
    }

private:
    static constexpr int indent = 22;

    std::vector<bool> m_continues;
};

Ink inkOf(const PlanNode &node)
{
    if (!node.warnings.isEmpty())
        return Palette::warning;
    return node.key && node.accessType != "index" ? Palette::success : Palette::secondary;
}

const char *symbolOf(const PlanNode &node)
{
    using enum PlanNode::Kind;
    return node.kind == table ? "tablecells" : node.kind == query ? "text.cursor" : "arrow.triangle.merge";
}

QString figuresOf(const PlanNode &node)
{
    QStringList figures;
    if (node.rowsExamined)
        figures << PlanAnalyzer::groupedRows(*node.rowsExamined) + (*node.rowsExamined == 1 ? " row" : " rows");
    if (node.filtered && *node.filtered < 100)
        figures << QString::number(*node.filtered, 'g', 3) + "% kept";
    if (node.cost)
        figures << "cost " + QLocale().toString(*node.cost, 'f', 1);
    return figures.join(" · ");
}

QWidget *stepRow(const PlanNode &node, const std::vector<bool> &continues)
{
    Row heading{(new Label(node.title))->weight(QFont::Medium)->eliding()};
    if (node.accessType)
        heading.add(aligned(new Pill(*node.accessType, inkOf(node)), Qt::AlignVCenter));
    // A detail such as "Full table scan" is the point of the step, so it wraps rather than being cut.
    heading.add(grow((new Label(node.detail, TextStyle::callout, Palette::secondary))->wrapping()));
    heading.add(new Label(figuresOf(node), TextStyle::callout, Palette::secondary));

    Column texts{heading};
    if (node.condition) {
        texts.add((new Label(shortened(*node.condition, 1000), TextStyle::subheadline, Palette::tertiary))
                      ->monospaced()
                      ->eliding());
    }
    return Row{new Branches(continues),
               grow(Row{new SymbolView(symbolOf(node), inkOf(node)), grow(texts.spacing(2))}.margins(4, 6, 0, 6))}
        .spacing(0)
        .widget();
}

void addSteps(Column &list, const PlanNode &node, std::vector<bool> continues)
{
    list.add(stepRow(node, continues));
    continues.push_back(true);
    for (const PlanNode &child : node.children) {
        continues.back() = &child != &node.children.back();
        addSteps(list, child, continues);
    }
}

QWidget *adviceCard(const IndexAdvice &advice, ConnectionSession &session)
{
    const auto copy = [sql = advice.sql] {
        QGuiApplication::clipboard()->setText(sql);
        emit AppEvents::shared().notice("Copied");
    };
    return Column{
        Row{aligned(new SymbolView("lightbulb", Palette::accent), Qt::AlignTop),
            grow((new Label(advice.reason, TextStyle::callout))->wrapping())},
        (new SQLView(advice.sql))->fitLines(4),
        Row{stretch, (new Button("Copy"))->small()->onClick(copy),
            (new Button("Open in Editor"))->small()->onClick([&session, sql = advice.sql] { session.newQuery(sql); })},
    }
        .margins(12)
        .on(Surface::Level::card);
}

Column findings(const QueryPlan &plan, ConnectionSession &session)
{
    Column list{sectionTitle("Findings")};
    const QStringList warnings = plan.warnings();
    for (const QString &warning : warnings)
        list.add(new Banner(Banner::Tone::warning, warning));
    for (const IndexAdvice &advice : plan.advice)
        list.add(adviceCard(advice, session));
    if (warnings.isEmpty() && plan.advice.empty())
        list.add(new Banner(Banner::Tone::success, "Nothing in this plan stands out."));
    list.add(stretch);
    return list;
}

} // namespace

PlanView::PlanView(QueryDocument &document)
    : m_document(document), m_cost(new Pill),
      m_statement((new Label({}, TextStyle::subheadline, Palette::tertiary))->monospaced()->eliding()),
      m_askAI(named((new Button("Ask AI why", Button::Role::plain, "sparkles"))->small(), "askAIWhy", "Ask AI why")),
      m_steps(new QWidget), m_findings(new QWidget), m_json(named(new TextArea, "planJSON", "Plan as JSON"))
{
    const Box columns = Row{grow(m_steps, 3), grow(m_findings, 2)}.margins(14, 12);
    m_columns = static_cast<QBoxLayout *>(columns.layout());
    m_columns->setSpacing(20);
    auto *body = new QWidget;
    m_body = new QStackedLayout(body);
    m_body->addWidget(new ScrollArea(columns.widget()));
    m_body->addWidget(Column{m_json->monospaced()->readOnly()}.margins(8).widget());
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto *mode = named(new SegmentedControl({"Steps", "JSON"}), "planMode", "Show the plan as");
    QWidget *header =
        Row{
            (new Label("Execution plan", TextStyle::callout))->weight(QFont::DemiBold)->eliding(),
            aligned(m_cost, Qt::AlignVCenter),
            grow(m_statement),
            m_askAI->onClick([this] { emit askAIClicked(); }),
            aligned(mode->onPick([this](int index) {
                m_body->setCurrentIndex(index);
                showJSON();
            }),
                    Qt::AlignVCenter),
            iconButton("xmark", "Close the plan")->onClick([this] { m_document.setPlan(std::nullopt); }),
        }
            .margins(14, 0, 8, 0)
            .on(Surface::Level::panel);
    m_statement->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Theme::follow(header, [header] { header->setFixedHeight(scaled(34)); });
    Column{header, new Hairline, grow(body)}.spacing(0).attachTo(this);

    connect(&document, &QueryDocument::planChanged, this, &PlanView::showPlan);
    showPlan();
}

void PlanView::resizeEvent(QResizeEvent *)
{
    const bool isWide = width() >= scaled(760);
    m_columns->setDirection(isWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setStretch(0, isWide ? 3 : 0);
    // In a narrow pane the statement gives way first, then the button's words.
    const bool fitsWords = width() >= scaled(480);
    m_askAI->setTitle(fitsWords ? "Ask AI why" : QString());
    m_askAI->setToolTip(fitsWords ? QString() : plainToolTip("Ask AI why"));
}

void PlanView::showPlan()
{
    const std::optional<QueryPlan> &plan = m_document.plan();
    if (!plan)
        return;
    m_cost->set("cost " + QLocale().toString(plan->totalCost.value_or(0), 'f', 1));
    m_cost->setVisible(plan->totalCost.has_value());
    m_statement->setText(m_document.planSQL().left(1000).simplified());
    showJSON();

    Column steps{sectionTitle("Steps"), gap(4)};
    addSteps(steps, plan->root, {});
    replaceContent(m_steps, steps.add(stretch).spacing(0));
    replaceContent(m_findings, findings(*plan, m_document.session()));
}

void PlanView::showJSON()
{
    // Only once it is shown: the plan of a statement with a long value holds it on one long line.
    const std::optional<QueryPlan> &plan = m_document.plan();
    if (plan && m_body->currentIndex() == 1)
        m_json->showText(plan->rawJSON);
}

} // namespace tovra
