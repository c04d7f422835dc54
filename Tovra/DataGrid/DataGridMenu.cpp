#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/GridModel.h"
#include "Tovra/Kit/Menu.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Export/Exporter.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

namespace {

/// Beyond about this many bytes, or this many cells, what a copy puts on the clipboard is made on a worker.
constexpr qsizetype longestCopiedAtOnce = 1'000'000, mostCellsCopiedAtOnce = 10'000;

QString copiedText(const ResultState::Snapshot &rows, qsizetype row, qsizetype column)
{
    const CellView bytes = rows.bytes(row, column);
    return bytes ? wholeText(*bytes, rows.type(row, column)) : "NULL";
}

/// Whether the text of those cells is quickly made, which only few and short ones are.
bool isCopiedAtOnce(const ResultState &state, const RowSet &rows, qsizetype firstColumn, qsizetype columnCount)
{
    if (std::ssize(rows) * columnCount > mostCellsCopiedAtOnce)
        return false;
    qsizetype length = 0;
    for (const qsizetype row : rows) {
        for (qsizetype column = firstColumn; column < firstColumn + columnCount && row < state.rowCount(); ++column) {
            const CellView bytes = state.bytes(row, column);
            length += bytes ? bytes->size() : 0;
        }
    }
    return length <= longestCopiedAtOnce;
}

RowSet selectedOrAll(const ResultState &state)
{
    const auto all = std::views::iota(qsizetype(0), state.rowCount());
    return state.selection().empty() ? RowSet(all.begin(), all.end()) : state.selection();
}

} // namespace

void DataGrid::buildMenu(Menu &menu, const QPoint &point, bool isOnCells)
{
    if (!m_state || m_state->columnCount() == 0)
        return;
    endEditing(true);
    const std::optional<Position> cell = isOnCells ? cellAt(point) : std::nullopt;
    if (const int row = rowAt(point.y()); row >= 0 && !m_state->selection().contains(row))
        m_state->setSelection({row});

    // The items name rows by number, so they must not outlive these rows.
    connect(m_state, &ResultState::rowsReplaced, &menu, &QMenu::close);
    connect(m_state, &QObject::destroyed, &menu, &QMenu::close);

    addCopyItems(menu, cell);
    if (cell) {
        menu.addSeparator();
        for (GridAction &action : m_state->cellActions(cell->row, cell->column)) {
            if (action.separatorBefore)
                menu.addSeparator();
            menu.add(action.title, std::move(action.run));
        }
    }
    if (m_onExport) {
        menu.addSeparator();
        menu.add("Export Selected Rows…", [this] { m_onExport(m_state->selection()); })
            ->setDisabled(m_state->selection().empty());
        menu.add("Export All Rows…", [this] { m_onExport(std::nullopt); });
    }
    if (cell && m_state->isEditable())
        addEditItems(menu, *cell);
}

void DataGrid::addCopyItems(Menu &menu, const std::optional<Position> &cell)
{
    const bool copiesHeaders = Settings::shared().get(Preferences::copyHeaders);
    Menu::showKeys(menu.add("Copy", [=, this] { copySelection(copiesHeaders); }), "⌘C");
    Menu::showKeys(menu.add("Copy with Column Names", [this] { copySelection(true); }), "⇧⌘C");
    if (cell) {
        Menu::showKeys(menu.add("Copy Cell Value", [=, this] { copyValue(*cell); }), "⌥⌘C");
        menu.add("Copy Column Values", [=, this] { copyColumn(cell->column); });
    }

    using enum ExportFormat;
    Menu &formats = menu.addSubmenu("Copy As");
    for (const ExportFormat format : {csv, json, markdown, sqlInsert, sqlUpdate, sqlDelete}) {
        if ((format == sqlUpdate || format == sqlDelete) && m_state->rows().table.isEmpty())
            continue;
        formats.add(label(format), [=, this] {
            copyRows(selectedOrAll(*m_state), format, Settings::shared().get(Preferences::exportHeaders));
        });
    }
}

void DataGrid::addEditItems(Menu &menu, Position cell)
{
    const auto set = [=, this](const std::optional<QString> &text) {
        return [=, this] { m_state->edit(cell.row, cell.column, text); };
    };
    menu.addSeparator();
    for (QAction *item : {menu.add("Edit Cell", [=, this] { beginEditing(cell); }),
                          menu.add("Set NULL", set(std::nullopt)), menu.add("Set Empty String", set(QString("")))})
        item->setEnabled(m_state->canEdit(cell.row, cell.column));
    menu.addSeparator();
    menu.add(m_state->selection().size() > 1 ? "Delete Rows" : "Delete Row",
             [this] { m_state->deleteRows(m_state->selection()); })
        ->setEnabled(m_state->canEdit());
}

void DataGrid::copyValue(Position cell)
{
    if (!m_model->stateAt(cell.row, cell.column))
        return;
    copy(
        isCopiedAtOnce(*m_state, {cell.row}, cell.column, 1),
        [rows = m_state->snapshot(), cell] { return copiedText(rows, cell.row, cell.column); },
        [](const QString &text) { emit AppEvents::shared().notice("Copied “" + shortened(text, 40) + "”"); });
}

void DataGrid::copyColumn(int column)
{
    copy(isCopiedAtOnce(*m_state, m_state->selection(), column, 1),
         [rows = m_state->snapshot(), selection = m_state->selection(), column] {
             QStringList values;
             for (const qsizetype row : selection)
                 values << copiedText(rows, row, column);
             return values.join('\n');
         });
}

void DataGrid::copySelection(bool headers)
{
    if (m_state && !m_state->selection().empty())
        copyRows(m_state->selection(), ExportFormat::tsv, headers);
}

void DataGrid::copyRows(const RowSet &rows, ExportFormat format, bool headers)
{
    Exporter exporter = Exporter::of(m_state->rows());
    exporter.includeHeader = headers;
    copy(isCopiedAtOnce(*m_state, rows, 0, m_state->columnCount()),
         [exporter, shown = m_state->snapshot(), rows, format] { return exporter.render(format, shown.rows(rows)); });
}

void DataGrid::copy(bool isAtOnce, std::function<QString()> make, std::function<void(const QString &)> then)
{
    const auto place = [then = std::move(then)](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        if (then)
            then(text);
    };
    // A later copy takes the place of one still being made.
    m_copying = {};
    if (isAtOnce)
        return place(make());
    m_copying = runInBackground(this, std::move(make), [place](Outcome<QString> text) {
        if (text)
            place(*text);
        else
            emit AppEvents::shared().toast("Nothing was copied — " + text.error());
    });
}

} // namespace tovra
