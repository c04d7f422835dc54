#include "Tovra/Sidebar/Sidebar.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Sidebar/SidebarHeader.h"
#include "Tovra/Sidebar/SidebarMenus.h"
#include "TovraCore/Base/Overloaded.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Completion/CompletionEngine.h"

#include <QGuiApplication>
#include <QScrollBar>

namespace tovra {

namespace {

using Section = SidebarList::Section;

ListRow lookOf(const SidebarList &content, const QSet<WorkspaceTab> &edited, int row)
{
    const Overloaded look{
        [](const Section &section) {
            return ListRow{.title = section.title(),
                           .trailing = QString::number(section.count),
                           .expanded = section.isExpanded,
                           .heading = true};
        },
        [&](SidebarList::NoTables) {
            const QString text = content.noTablesText();
            const bool offersTable = content.filter().isEmpty();
            return ListRow{.title = text,
                           .trailing = offersTable ? QString("Create Table") : QString(),
                           .badge = offersTable ? Ink(Palette::accent) : Ink(),
                           .indent = 1,
                           .heading = true,
                           .isNote = true,
                           .toolTip = offersTable ? text + " Click to create a table." : text};
        },
        [&](const TableInfo *table) {
            static const QString hint =
                nativeText(" — click to preview, double-click or ⌘-click to keep the tab open, right-click for more");
            const qint64 rows = table->isView ? 0 : table->estimatedRows.value_or(0);
            if (edited.contains(WorkspaceTab::table(table->schema, table->name))) {
                return ListRow{.symbol = "tablecells",
                               .title = table->name,
                               .trailing = "edited",
                               .badge = Palette::warning,
                               .accentBar = true,
                               .toolTip = table->name + " — holds edits that aren't committed"};
            }
            return ListRow{.symbol = table->isView ? "eye" : "tablecells",
                           .title = table->name,
                           .trailing = rows > 0 ? CompletionEngine::compact(rows) : QString(),
                           .accentBar = true,
                           .toolTip = table->name + hint};
        },
        [](const DBObject *object) {
            return ListRow{.symbol = enumCase(object->kind).symbol,
                           .title = object->name,
                           .detail = object->detail,
                           .accentBar = true,
                           .toolTip = object->name + (object->detail.isEmpty() ? "" : " — " + object->detail)};
        },
    };
    return std::visit(look, content.rows()[size_t(row)]);
}

} // namespace

template <class Entry>
const Entry *Sidebar::entryAt(int row) const
{
    return row < 0 ? nullptr : std::get_if<Entry>(&m_content->rows()[size_t(row)]);
}

Sidebar::Sidebar(AppModel &app, ConnectionSession &session) : m_session(session), m_sheets{this, app, session}
{
    named(this, "sidebar", "Database");
    Column{
        Column{new SidebarHeader(m_sheets), named(m_filter, "objectFilter")}.margins(12, 6, 12, 10),
        new Hairline,
        grow(named(m_list, "objects", "Tables and objects")),
        grow(m_state),
    }
        .spacing(0)
        .attachTo(this);
    m_list->setUniformItemSizes(true);
    m_state->addButton(m_retry);

    answerInput();
    for (const auto signal : {&ConnectionSession::catalogChanged, &ConnectionSession::stateChanged,
                              &ConnectionSession::editedTablesChanged})
        connect(&session, signal, this, &Sidebar::refresh);
    connect(&session, &ConnectionSession::schemaChanged, m_list, &RowList::scrollToTop);
    connect(&session, &ConnectionSession::tabsChanged, this,
            [this] { markSelectedTab(m_markedTab != m_session.selectedTab()); });
    Settings::shared().watch(SidebarList::collapsedSetting, this, [this] { refresh(); });
    refresh();
}

void Sidebar::answerInput()
{
    connect(m_filter, &QLineEdit::textChanged, this, [this] {
        m_list->verticalScrollBar()->setValue(0);
        refresh();
    });
    addFocusShortcut(m_filter, "Down", [this] {
        m_list->setFocus(Qt::TabFocusReason);
        m_list->setCurrentRow(-1);
        m_list->step(1);
    });

    connect(m_list, &RowList::chosen, this, [this](int row) {
        choose(row, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        // From the keyboard, the next keys are for the table.
        if (m_list->isChoosingByKey() && entryAt<const TableInfo *>(row))
            emit AppEvents::shared().focusShownTab();
    });
    connect(m_list, &RowList::doubleChosen, this, [this](int row) { choose(row, true); });
    addFocusShortcut(m_list, "Left", [this] { collapseCurrentSection(); });
    addFocusShortcut(m_list, "Right", [this] { expandNextSection(); });
    setContextMenu(m_list, [this](Menu &menu, const QPoint &point) { fillContextMenu(menu, m_list->rowAt(point)); });

    m_retry->onClick([this] {
        m_retry->setEnabled(false);
        m_session.loadTables(m_session.schema(), this, [this](auto) { m_retry->setEnabled(true); });
    });
}

void Sidebar::refresh()
{
    m_content = std::make_shared<SidebarList>(m_session.catalog(), m_session.objects(), m_filter->text());
    m_list->setRows(int(m_content->rows().size()), [content = m_content, edited = m_session.editedTables()](int row) {
        return lookOf(*content, edited, row);
    });
    markSelectedTab(false);
    showState();
}

void Sidebar::showState()
{
    const QString &schema = m_session.schema();
    const QString error = m_session.catalog().tables().empty() ? m_session.tablesError(schema) : QString();
    const bool isLoading = !schema.isEmpty() && !m_session.catalog().isLoaded(schema);
    // A list that went missing is read again; one that failed waits for Retry.
    if (isLoading && error.isEmpty() && m_session.state() == ConnectionSession::State::connected)
        m_session.ensureTables(schema);
    if (!error.isEmpty())
        m_state->showError("Couldn't load tables", shortened(error, 240));
    else if (isLoading)
        m_state->showLoading("Loading tables…");
    else
        m_state->showEmpty("tablecells", m_content->noTablesText());

    const bool hasRows = error.isEmpty() && !isLoading && !m_content->isEmpty();
    m_retry->setVisible(!error.isEmpty());
    m_state->setVisible(!hasRows);
    m_list->setVisible(hasRows);
}

void Sidebar::markSelectedTab(bool scrolls)
{
    m_markedTab = m_session.selectedTab();
    m_list->setAutoScroll(scrolls);
    m_list->setCurrentRow(m_markedTab ? m_content->rowOf(*m_markedTab) : -1);
    m_list->setAutoScroll(true);
}

void Sidebar::choose(int row, bool keep)
{
    if (const auto *section = entryAt<Section>(row))
        SidebarList::setExpanded(*section, !section->isExpanded);
    else if (const auto *table = entryAt<const TableInfo *>(row))
        m_session.open(WorkspaceTab::table((*table)->schema, (*table)->name), keep);
    else if (entryAt<SidebarList::NoTables>(row) && m_content->filter().isEmpty())
        m_session.open(WorkspaceTab::newTable(), true);
}

void Sidebar::collapseCurrentSection()
{
    for (int row = m_list->currentRow(); row >= 0; --row) {
        if (const auto *section = entryAt<Section>(row))
            return SidebarList::setExpanded(*section, false);
    }
}

void Sidebar::expandNextSection()
{
    for (int row = m_list->currentRow() + 1; row < m_list->count(); ++row) {
        if (const auto *section = entryAt<Section>(row); section && !section->isExpanded) {
            SidebarList::setExpanded(*section, true);
            return m_list->setCurrentRow(entryAt<SidebarList::NoTables>(row + 1) ? -1 : row + 1);
        }
    }
}

void Sidebar::fillContextMenu(Menu &menu, int row)
{
    if (const auto *table = entryAt<const TableInfo *>(row))
        fillTableMenu(menu, m_sheets, **table);
    else if (const auto *object = entryAt<const DBObject *>(row))
        fillObjectMenu(menu, m_sheets, **object);
    // The click highlighted the row, which has no tab for that.
    connect(&menu, &QMenu::aboutToHide, this, [this] { markSelectedTab(false); });
}

} // namespace tovra
