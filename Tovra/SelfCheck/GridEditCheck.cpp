#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/QueryResults.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Model/TableState.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"

namespace tovra::UITest {

namespace {

QStringList cells(const ResultState &state, qsizetype row)
{
    QStringList values;
    for (qsizetype column = 0; column < state.columnCount(); ++column)
        values << state.value(row, column).value_or("NULL");
    return values;
}

QString rowsText(const ResultState &state)
{
    QStringList rows;
    for (qsizetype row = 0; row < state.rowCount(); ++row)
        rows << list(cells(state, row));
    return '[' + rows.join(", ") + ']';
}

QString keyText(const RowKey &key)
{
    if (key.kind == RowKey::Kind::none)
        return "none(" + list({key.reason}).mid(1).chopped(1) + ')';
    std::vector<int> columns(key.columns.begin(), key.columns.end());
    return QString(std::array{"primary", "unique", "allColumns"}[int(key.kind)]) + '(' + numbers(columns) + ')';
}

/// Waits for the commit's answer.
bool commitAndWait(ResultState &state)
{
    auto saved = std::make_shared<std::optional<bool>>();
    if (!state.commit([saved](bool ok) { *saved = ok; }))
        return false;
    awaitState([saved] { return saved->has_value(); });
    awaitState([&state] { return !state.isBusy(); });
    return saved->value_or(false);
}

StatementResult *selectedResult(ConnectionSession &session)
{
    QueryDocument *document = session.selectedQueryDoc();
    return document ? document->runner().results().selected() : nullptr;
}

QString editLine(ConnectionSession &session)
{
    StatementResult *result = selectedResult(session);
    const QString rows = result ? QString::number(result->rows().result.rowCount()) : "-1";
    const bool editable = result && result->isEditable();
    const std::optional<QString> note = result ? result->editNote() : std::nullopt;
    return "rows=" + rows + " editable=" + flag(editable) + " note=" + note.value_or("-");
}

} // namespace

std::optional<int> gridEdit(AppModel &app)
{
    if (app.connections().empty())
        return std::nullopt;
    app.open(app.connections().front());
    pause(2.5);

    ConnectionSession *session = app.activeSession();
    if (!session) {
        log("no session");
        return 1;
    }
    session->open(WorkspaceTab::table("shop", "customers"), true);
    TableState &customers = session->tableState("shop", "customers");
    awaitState([&] { return !customers.isBusy() && customers.rowCount() > 0; });
    pause(1.5);

    // A table with a primary key.
    std::vector<int> keys(customers.edits().key.columns.begin(), customers.edits().key.columns.end());
    log("loaded rows=" + QString::number(customers.rowCount()) + " editable=" + flag(customers.isEditable())
        + " keys=" + numbers(keys));
    QWidget *window = drive::mainWindow();
    auto *grid = window ? drive::findVisible<DataGrid>(window) : nullptr;
    if (!grid) {
        log("no grid");
        return 1;
    }
    QStringList columns{"gutter"};
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        columns << QString::number(column);
    log("grid columns=" + list(columns));
    drive::doubleClick(grid, grid->cellRect({0, 1}).center());
    pause(0.5);
    QWidget *responder = QApplication::focusWidget();
    log(QString("first responder after double-click: ") + (responder ? responder->metaObject()->className() : "-"));
    auto *editor = qobject_cast<QLineEdit *>(responder);
    if (!editor || editor->objectName() != "cellEditor") {
        log("RESULT: editing did not start");
        return 2;
    }
    editor->selectAll();
    editor->insert("first.check@example.com");
    key(window, "↩");
    pause(0.5);
    log("after Return: changes=" + QString::number(customers.edits().changeCount())
        + " sql=" + list(customers.pendingSQL()));
    if (!customers.edits().hasChanges()) {
        log("RESULT: edit not staged");
        return 3;
    }
    const bool savedFirst = commitAndWait(customers);
    awaitState([&] { return customers.canEdit(); });
    log("1 PK table: commit ok=" + flag(savedFirst)
        + " row0=" + (customers.rowCount() ? list(cells(customers, 0)) : QString("[]")));

    // A table without a key: rows are matched on all their values.
    session->open(WorkspaceTab::table("shop", "logs"), true);
    TableState &logs = session->tableState("shop", "logs");
    awaitState([&] { return !logs.isBusy() && logs.rowCount() > 1; });
    pause(1.5);
    const RowKey &rowKey = logs.rows().key;
    log("2 no-PK table: key=" + keyText(rowKey) + " note=" + rowKey.note().value_or("-"));
    if (editCell(window, 0, 1, "SECOND")) {
        log("2 staged: " + list(logs.pendingSQL()));
        const bool saved = commitAndWait(logs);
        awaitState([&] { return logs.canEdit(); });
        log("2 commit ok=" + flag(saved) + " rows=" + rowsText(logs));
    } else {
        log("2 RESULT: editing did not start");
    }

    // An editable result with an alias.
    session->newQuery("SELECT id, email AS mail FROM customers ORDER BY id");
    pause(1.0);
    key(window, "⌘↩");
    awaitState([&] { return selectedResult(*session) && !selectedResult(*session)->isBusy(); });
    pause(1.5);
    if (!session->selectedQueryDoc()) {
        log("3 no query doc");
        return 5;
    }
    log("3 query: " + editLine(*session));
    if (editCell(window, 1, 2, "third.check@example.com")) {
        StatementResult *result = selectedResult(*session);
        log("3 staged: " + list(result ? result->edits().statements(result->rows().result) : QStringList()));
        key(window, "⌘S");
        pause(0.5);
        Sheet *sheet = drive::topSheet();
        log("3 dialog=" + flag(sheet));
        if (sheet)
            sheet->reject();
        pause(0.5);
    } else {
        log("3 RESULT: editing did not start");
    }

    // A result without its key is read-only; trying to edit says why.
    session->newQuery("SELECT email FROM customers");
    pause(1.0);
    key(window, "⌘↩");
    awaitState([&] { return selectedResult(*session) && !selectedResult(*session)->isBusy(); });
    pause(1.5);
    if (!session->selectedQueryDoc())
        return 0;
    log("4 read-only: " + editLine(*session).section(' ', 1));
    editCell(window, 0, 0, "x");
    log("4 toast=" + (app.toast() ? app.toast()->message : QString("none")));
    return 0;
}

} // namespace tovra::UITest
