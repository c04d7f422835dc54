#include "Tovra/Library/HistoryPanel.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/SaveQuerySheet.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/RecordList.h"

#include <QClipboard>

namespace tovra {

namespace {

QString timeText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const qint64 daysAgo = local.date().daysTo(QDate::currentDate());
    const QString day = daysAgo == 0 ? "Today" : daysAgo == 1 ? "Yesterday" : QLocale().toString(local, "d MMM yyyy");
    return day + local.toString(" HH:mm");
}

} // namespace

HistoryPanel::HistoryPanel(AppModel &app, ConnectionProfile profile, std::function<void(const QString &)> onPick)
    : m_app(app), m_profile(std::move(profile)), m_search(named(new SearchField("Search history"), "search")),
      m_scope(named(new SegmentedControl({"This connection", "All"}), "scope", "Connections")),
      m_list(named(new LibraryList, "history", "History")), m_empty(new StateView)
{
    Column{
        Row{grow(m_search), m_scope->onPick([this](int) { refresh(); })}.margins(10),
        new Hairline,
        grow(m_list),
        grow(m_empty),
        new Hairline,
        Row{(new Label("Click to insert into the editor", TextStyle::caption, Palette::tertiary))->centered()}.margins(
            6),
    }
        .spacing(0)
        .attachTo(this);
    setFocusProxy(m_search);

    connect(&app, &AppModel::queryHistoryChanged, this, &HistoryPanel::refresh);
    connect(m_search, &QLineEdit::textChanged, this, &HistoryPanel::refresh);

    const auto pick = [this, onPick](int index) { onPick(m_shown[size_t(index)].sql); };
    m_list->setUniformItemSizes(true);
    m_list->takeKeysFrom(*m_search);
    connect(m_list, &RowList::chosen, this, pick);
    connect(m_list, &LibraryList::entered, this, pick);
    setContextMenu(m_list, [this, onPick](Menu &menu, const QPoint &point) {
        const int index = m_list->rowAt(point);
        if (index < 0)
            return;
        const QueryHistoryEntry entry = m_shown[size_t(index)];
        menu.add("Insert into Editor", [onPick, entry] { onPick(entry.sql); });
        menu.add("Save Query…", [this, entry] { save(entry.sql); });
        menu.add("Copy SQL", [entry] { QApplication::clipboard()->setText(entry.sql); });
        menu.addSeparator();
        menu.add("Delete", [this, entry] { remove(entry.id); });
    });
    refresh();
}

bool HistoryPanel::showsAll() const
{
    return m_scope->currentIndex() == 1;
}

void HistoryPanel::refresh()
{
    QueryHistory::Entries inScope = m_app.queryHistory();
    if (!showsAll())
        std::erase_if(inScope, [this](const QueryHistoryEntry &entry) { return entry.connectionID != m_profile.id; });
    m_shown = QueryHistory::search(inScope, m_search->text());

    std::vector<LibraryRow> rows;
    for (const QueryHistoryEntry &entry : m_shown)
        rows.push_back(rowOf(entry));
    m_list->setRows(std::move(rows));
    m_list->setPlaceholder("Nothing in the history matches “" + m_search->text() + "”");
    m_list->setVisible(!inScope.empty());
    m_empty->setVisible(inScope.empty());
    if (!m_app.hasQueryHistory())
        m_empty->showLoading("Reading the history…");
    else
        m_empty->showEmpty("clock.arrow.circlepath", "No history yet", "The statements that you run are listed here.");
}

LibraryRow HistoryPanel::rowOf(const QueryHistoryEntry &entry)
{
    QStringList facts{timeText(entry.ranAt), showsAll() ? entry.connectionName : QString(), entry.schema};
    if (entry.error)
        facts << *entry.error;
    else
        facts << (entry.rows ? counted(*entry.rows, "row") : QString()) << grouped(entry.milliseconds) + " ms";
    facts.removeAll(QString());

    LibraryRow row{{.symbol = entry.error ? "xmark.circle.fill" : "checkmark.circle.fill",
                    .tint = entry.error ? Palette::danger : Palette::success,
                    .title = entry.sql.left(400).simplified(),
                    .subtitle = facts.join(" · "),
                    .monospaced = true,
                    .toolTip = entry.error ? *entry.error + "\n\n" + entry.sql.left(4000) : entry.sql}};
    row.entryID = entry.id;
    row.actions = {{"bookmark", "Save this query", [this, sql = entry.sql] { save(sql); }},
                   {"trash", "Delete from history", [this, id = entry.id] { remove(id); }}};
    return row;
}

void HistoryPanel::save(const QString &sql)
{
    const auto store = [this](const Snippet &snippet) { saveAndAnnounce(m_app, snippet); };
    (new SaveQuerySheet(this, m_app, {{.sql = sql}, "Save query", m_profile}, store))->open();
}

void HistoryPanel::remove(const QUuid &id)
{
    m_app.editQueryHistory([id](QueryHistory::Entries &entries) { removeByID(entries, id); });
}

} // namespace tovra
