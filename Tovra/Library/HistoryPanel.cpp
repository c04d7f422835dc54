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

    const auto pick = [this, onPick](int index) { onPick((*m_shown)[size_t(index)].sql); };
    m_list->setUniformItemSizes(true);
    m_list->takeKeysFrom(*m_search);
    connect(m_list, &RowList::chosen, this, pick);
    connect(m_list, &LibraryList::entered, this, pick);
    setContextMenu(m_list, [this, onPick](Menu &menu, const QPoint &point) {
        const int index = m_list->rowAt(point);
        if (index < 0)
            return;
        const QueryHistoryEntry entry = (*m_shown)[size_t(index)];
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
    // Searched here when that is quick, and otherwise on a worker.
    constexpr qsizetype searchedHere = 1'000'000;

    QueryHistory::Entries inScope = m_app.queryHistory();
    if (!showsAll())
        std::erase_if(inScope, [this](const QueryHistoryEntry &entry) { return entry.connectionID != m_profile.id; });
    const QString search = m_search->text();
    const bool isEmpty = inScope.empty();
    qsizetype length = 0;
    for (const QueryHistoryEntry &entry : inScope)
        length += entry.sql.size();
    if (search.isEmpty() || length <= searchedHere) {
        m_searching = Task();
        return showEntries(std::make_shared<const QueryHistory::Entries>(QueryHistory::search(inScope, search)), search,
                           isEmpty);
    }
    const auto find = [inScope = std::move(inScope), search](const TaskContext &task) {
        return std::make_shared<const QueryHistory::Entries>(QueryHistory::search(inScope, search, task.stopToken()));
    };
    m_searching = m_searchQueue.run(this, find, [this, search, isEmpty](Outcome<Shown> found) {
        if (found)
            showEntries(*found, search, isEmpty);
    });
}

void HistoryPanel::showEntries(Shown shown, const QString &search, bool isEmpty)
{
    m_shown = std::move(shown);
    const auto rowAt = [this, shown = m_shown](int index) { return rowOf((*shown)[size_t(index)]); };
    const auto identity = [shown = m_shown](int index) {
        return LibraryList::Identity((*shown)[size_t(index)].id, std::nullopt, std::nullopt);
    };
    m_list->setRows(int(m_shown->size()), rowAt, identity);
    m_list->setPlaceholder("Nothing in the history matches “" + search + "”");
    m_list->setVisible(!isEmpty);
    m_empty->setVisible(isEmpty);
    if (!m_app.hasQueryHistory())
        m_empty->showLoading("Reading the history…");
    else
        m_empty->showEmpty("clock.arrow.circlepath", "No history yet", "The statements that you run are listed here.");
}

LibraryRow HistoryPanel::rowOf(const QueryHistoryEntry &entry)
{
    QStringList facts{timeText(entry.ranAt), showsAll() ? entry.connectionName : QString(), entry.schema};
    if (entry.error)
        facts << shortened(*entry.error, 400).simplified();
    else
        facts << (entry.rows ? counted(*entry.rows, "row") : QString()) << grouped(entry.milliseconds) + " ms";
    facts.removeAll(QString());

    // A tooltip lays out what it shows whenever it opens: of a long statement it shows the start.
    constexpr qsizetype toolTipLength = 500;
    const QString statement = shortened(entry.sql, toolTipLength);
    LibraryRow row{{.symbol = entry.error ? "xmark.circle.fill" : "checkmark.circle.fill",
                    .tint = entry.error ? Palette::danger : Palette::success,
                    .title = entry.sql.left(400).simplified(),
                    .subtitle = facts.join(" · "),
                    .monospaced = true,
                    .toolTip = entry.error ? shortened(*entry.error, toolTipLength) + "\n\n" + statement : statement}};
    row.entryID = entry.id;
    row.actions = {{"bookmark", "Save this query", [this, sql = entry.sql] { save(sql); }},
                   {"trash", "Delete from history", [this, id = entry.id] { remove(id); }}};
    return row;
}

void HistoryPanel::save(const QString &sql)
{
    // What is typed next goes into the sheet, so it opens at once.
    m_app.readSnippetsNow();
    const auto store = [this](const Snippet &snippet) { saveAndAnnounce(m_app, snippet); };
    (new SaveQuerySheet(this, m_app, {{.sql = sql}, "Save query", m_profile}, store))->open();
}

void HistoryPanel::remove(const QUuid &id)
{
    m_app.editQueryHistory([id](QueryHistory::Entries &entries) { removeByID(entries, id); });
}

} // namespace tovra
