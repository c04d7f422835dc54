#include "Tovra/Connections/WelcomeView.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Connections/ConnectionManager.h"
#include "Tovra/Connections/ProjectMenu.h"
#include "Tovra/Kit/Kit.h"

namespace tovra {

namespace {

constexpr size_t cardsPerRow = 3;

class ConnectionCard : public CardButton
{
public:
    explicit ConnectionCard(const ConnectionProfile &profile) : CardButton(profile.displayName()), m_profile(profile)
    {
        setToolTip(plainToolTip(profile.displayName() + '\n' + addressText(profile)));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {scaled(240), scaled(68) + 2 * padding}; }

protected:
    void paintContent(QPainter &painter) override
    {
        const QRect content = rect().adjusted(padding, padding, -padding, -padding);
        const int side = scaled(38);
        paintAvatar(painter, {content.topLeft(), QSize(side, side)}, m_profile);

        const QRect line(content.left() + side + 12, content.top(), content.width() - side - 12, side / 2);
        Painting::text(painter, line, m_profile.displayName(), Font::kStyle(TextStyle::headline), Palette::text());
        Painting::text(painter, line.translated(0, side / 2), addressText(m_profile),
                       Font::kStyle(TextStyle::subheadline), Palette::secondary());

        const bool isPlainlyLocal = m_profile.environment == ConnectionEnvironment::local && !m_profile.isOnline();
        const QString environment = EnvironmentPill::textOf(m_profile, isPlainlyLocal);
        const QString lock = m_profile.readOnly ? "lock.fill" : "";
        const QSize size = Painting::pillSize(environment, lock);
        const QRect pill({content.left(), content.bottom() + 1 - size.height()}, size);
        Painting::pill(painter, pill, environment, EnvironmentPill::inkOf(m_profile)(), lock);
        Painting::text(painter, {QPoint(pill.right() + 9, pill.top()), content.bottomRight()}, m_profile.defaultSchema,
                       Font::kStyle(TextStyle::subheadline), Palette::tertiary(), Qt::AlignRight);
    }

private:
    static constexpr int padding = 14;

    ConnectionProfile m_profile;
};

} // namespace

WelcomeView::WelcomeView(AppModel &app) : Surface(Level::panel), m_app(app), m_groups(new QWidget)
{
    setObjectName("welcome");
    QWidget *page = Column{header(), m_groups}.spacing(32).widget();
    Theme::follow(page, [page] { page->setMaximumWidth(scaled(840)); });
    QWidget *centered =
        Column{grow({}, 2), Row{stretch, grow(page, 1000), stretch}.spacing(0), grow({}, 3)}.margins(40).widget();
    Column{new ScrollArea(centered)}.attachTo(this);

    connect(&app, &AppModel::connectionsChanged, this, &WelcomeView::refresh);
    connect(&app, &AppModel::projectsChanged, this, &WelcomeView::refresh);
    Settings::shared().watch(FoldedProjects::key, this, [this] { refresh(); });
}

Box WelcomeView::header()
{
    auto *manage = (new Button("Manage…"))->tip("Manage Connections (⌥⌘C)");
    auto *add = new Button("New Connection", Button::Role::primary, "plus");
    return Row{
        new SymbolView("app", {}, 56),
        grow(Column{
            stretch, (new Label("Welcome to Tovra", TextStyle::title))->weight(QFont::DemiBold),
            (new Label("Query, edit and back up MySQL and MariaDB.", TextStyle::body, Palette::secondary))->eliding(),
            stretch}
                 .spacing(2)),
        manage->onClick([this] { emit m_app.connectionManagerRequested(); }),
        add->onClick([this] { ConnectionManager::present(window(), m_app, std::nullopt); }),
    }
        .spacing(10);
}

Box WelcomeView::groupView(const ConnectionProject::Group &group, bool titled)
{
    const bool folded = group.project && FoldedProjects::contains(*group.project);
    Column column;
    if (group.project) {
        auto *heading = new Button(group.project->name, Button::Role::plain, folded ? "chevron.right" : "chevron.down");
        heading->eliding()->onClick([project = *group.project] { FoldedProjects::toggle(project); });
        heading->setInk(Palette::ink(group.project->color));
        setContextMenu(heading, [this, project = *group.project](Menu &menu, auto) {
            addProjectCommands(menu, window(), m_app, project);
        });
        column.add(Row{heading, new Pill(QString::number(group.connections.size())), stretch}.spacing(2));
    } else {
        column.add(Row{(new Label(titled ? "No project" : "Connections", TextStyle::callout, Palette::secondary))
                           ->weight(QFont::Medium)}
                       .margins(8, 6));
    }

    for (size_t first = 0; !folded && first < group.connections.size(); first += cardsPerRow) {
        Row row;
        for (size_t index = first; index < first + cardsPerRow; ++index)
            row.add(grow(index < group.connections.size() ? card(group.connections[index]) : new QWidget));
        column.add(row.spacing(12).margins(0, 0, 0, 6));
    }
    return column.spacing(6);
}

QWidget *WelcomeView::card(const ConnectionProfile &profile)
{
    auto *card = new ConnectionCard(profile);
    connect(card, &QAbstractButton::clicked, this, [this, profile] { m_app.open(profile); });
    setContextMenu(card, [this, profile](Menu &menu, auto) {
        menu.add("Connect", [this, profile] { m_app.open(profile); });
        menu.add("Edit Connection…", [this, profile] { ConnectionManager::present(window(), m_app, profile.id); });
        addMoveToProject(menu, window(), m_app, profile);
    });
    return card;
}

QWidget *WelcomeView::emptyState()
{
    auto *state = new StateView;
    if (m_app.connections().empty())
        state->showEmpty("cylinder", "No connections yet",
                         "Add one with its host, user and password, or paste a mysql:// URL.");
    else
        state->showEmpty("cylinder", "Every connection is inactive", "Activate one in Manage Connections.");
    return Column{state}.margins(0, 32, 0, 16).on(Level::card);
}

void WelcomeView::refresh()
{
    if (!isVisible())
        return;
    std::vector<ConnectionProfile> active;
    std::ranges::copy_if(m_app.connections(), std::back_inserter(active), &ConnectionProfile::enabled);
    auto groups = ConnectionProject::grouped(active, m_app.projects());
    std::erase_if(groups, [](const auto &group) { return group.connections.empty(); });

    Column column;
    for (const ConnectionProject::Group &group : groups)
        column.add(groupView(group, groups.size() > 1));
    if (groups.empty())
        column.add(emptyState());
    replaceContent(m_groups, column.spacing(12));
}

} // namespace tovra
