#include "Tovra/Sidebar/DatabaseSwitcher.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"

namespace tovra {

DatabaseSwitcher::DatabaseSwitcher(QDialog &host, ConnectionSession &session, std::optional<SidebarSheets> sheets)
    : m_host(host), m_session(session), m_sheets(std::move(sheets))
{
    named(&host, "databaseSwitcher", "Switch database");
    Column{grow(m_search), new Hairline, footer()}.spacing(0).attachTo(this);
    RowList &list = m_search->list();
    list.setUniformItemSizes(true);

    connect(&session, &ConnectionSession::catalogChanged, this, &DatabaseSwitcher::refreshInPlace);
    connect(&session, &QObject::destroyed, &host, &QDialog::reject);
    connect(m_search, &SearchList::queryChanged, this, &DatabaseSwitcher::refresh);
    connect(m_search, &SearchList::cancelled, &host, &QDialog::reject);
    connect(m_search, &SearchList::picked, this, [this](int row) {
        m_host.accept();
        m_session.use(QString(m_names[row]));
    });
    setContextMenu(&list, [this, &list](Menu &menu, const QPoint &point) {
        if (const int row = list.rowAt(point); row >= 0)
            fillContextMenu(menu, m_names[row]);
    });
    refresh();
}

void DatabaseSwitcher::openSheet(QWidget *owner, ConnectionSession &session)
{
    auto *sheet = new Sheet(owner, 360);
    sheet->setContentsMargins({});
    sheet->hangFromTop();
    Column{new DatabaseSwitcher(*sheet, session)}.attachTo(sheet);
    sheet->open();
}

QWidget *DatabaseSwitcher::footer()
{
    m_showSystem->onToggle([this](bool) { refreshInPlace(); })->setFocusPolicy(Qt::TabFocus);
    Button *reload = iconButton("arrow.clockwise", "Refresh list")->small()->onClick([this] {
        m_session.refreshCatalog(this, [](const std::optional<QString> &error) {
            if (error)
                emit AppEvents::shared().toast("Couldn't refresh the list: " + *error);
        });
    });
    Button *create = nullptr;
    if (m_sheets) {
        create = (new Button("New Database", Button::Role::plain, "plus"))->small()->onClick([this] {
            m_host.accept();
            m_sheets->createDatabase();
        });
    }
    return Row{m_showSystem, stretch, reload, create}.spacing(2).margins(14, 6, 6, 6).widget();
}

void DatabaseSwitcher::refresh()
{
    const SchemaCatalog &catalog = m_session.catalog();
    m_names = (m_showSystem->isChecked() ? catalog.schemas : catalog.userSchemas())
                  .filter(m_search->query(), Qt::CaseInsensitive);
    std::vector<ListRow> rows;
    for (const QString &name : std::as_const(m_names)) {
        const bool isCurrent = name == m_session.schema();
        rows.push_back({.symbol = SchemaCatalog::systemSchemas().contains(name) ? "gearshape" : "cylinder",
                        .tint = isCurrent ? Palette::accent : Palette::secondary,
                        .title = name,
                        .trailingSymbol = isCurrent ? "checkmark" : ""});
    }
    m_search->list().setPlaceholder("No databases match “" + m_search->query() + "”");
    m_search->setRows(std::move(rows));
}

// Return must not pick another database than the one the user has highlighted.
void DatabaseSwitcher::refreshInPlace()
{
    const QString highlighted = m_names.value(m_search->list().currentRow());
    refresh();
    if (const qsizetype row = m_names.indexOf(highlighted); row >= 0)
        m_search->list().setCurrentRow(int(row));
}

void DatabaseSwitcher::fillContextMenu(Menu &menu, const QString &name)
{
    if (!m_sheets || SchemaCatalog::systemSchemas().contains(name))
        return;
    menu.addDestructive("Drop " + name + "…", [this, name] {
        m_host.accept();
        m_sheets->dropDatabase(name);
    });
}

} // namespace tovra
