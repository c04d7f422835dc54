#include "Tovra/DataGrid/SQLPreviewSheet.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

namespace {

/// Roughly how long the statements of the edits are: their values and the loaded rows that they name.
qsizetype writtenSize(const TableEdits &edits, const QueryResult &rows)
{
    const auto rowSize = [&](qsizetype row) {
        qsizetype size = 0;
        for (qsizetype column = 0; row < rows.rowCount() && column < rows.columnCount(); ++column)
            size += rows.bytes(row, column).value_or(QByteArrayView()).size();
        return size;
    };
    qsizetype size = 0;
    for (const auto &[cell, value] : edits.changedCells)
        size += value.view().value_or(QByteArrayView()).size() + rowSize(cell.row);
    for (const qsizetype row : edits.deletedRows)
        size += rowSize(row);
    for (const std::vector<Cell> &row : edits.insertedRows) {
        for (const Cell &cell : row)
            size += cell.view().value_or(QByteArrayView()).size();
    }
    return size;
}

} // namespace

SQLPreviewSheet::SQLPreviewSheet(QWidget *owner, ResultState &state) : Sheet(owner)
{
    auto *statements = named(new SQLView, "statements", "Statements");
    statements->setFocusPolicy(Qt::ClickFocus);
    auto *copy = new Button("Copy SQL");
    const auto show = [statements, copy](const QString &sql) {
        // A long value makes a statement of one long line, which would take as long to lay out; Copy SQL has it
        // whole.
        constexpr qsizetype longestShown = 200'000, longestLine = 20'000;
        const QString cut = cutLongLines(sql, longestLine);
        statements->setText(cut.size() > longestShown ? firstUnits(cut, longestShown) + "…" : cut);
        copy->onClick([sql] { QGuiApplication::clipboard()->setText(sql); });
        copy->setEnabled(true);
    };
    const auto write = [rows = state.rows().result, edits = state.edits()] {
        return edits.statements(rows).join(";\n") + ';';
    };
    // Long values are written on a worker, as the commit writes them.
    constexpr qsizetype longestAtOnce = 1'000'000;
    copy->setEnabled(false);
    if (writtenSize(state.edits(), state.rows().result) <= longestAtOnce)
        show(write());
    else
        m_writing = runInBackground(this, write, [show](Outcome<QString> sql) {
            if (sql)
                show(*sql);
        });

    auto *commit = named(new Button("Commit", Button::Role::primary), "commit");
    auto *spinner = new Spinner;
    Button *close = cancelButton(this, "Close");
    Column{
        sheetHeader("doc.text.magnifyingglass", "Changes to " + state.rows().table,
                    "These statements run in a single transaction. If any fails, nothing is saved."),
        state.mayBeSaved() ? new Banner(Banner::Tone::warning, mayBeSavedWarning) : nullptr,
        grow(statements),
        Row{copy, stretch, spinner, close, commit},
    }
        .spacing(16)
        .attachTo(this);
    setPreferredSize(640, 420);
    spinner->hide();
    // Commit writes: the sheet opens on Close, and Return presses only the button that has the focus.
    close->setFocus();
    keepReturnToFocus();

    commit->onClick([=, this, &state] {
        const auto finish = [self = QPointer(this), count = state.edits().changeCount()](bool saved) {
            if (saved)
                emit AppEvents::shared().notice("Saved " + counted(count, "change"));
            if (self)
                self->accept();
        };
        if (state.commit(finish)) {
            commit->setEnabled(false);
            spinner->show();
        }
    });
    connect(&state, &ResultState::rowsReplaced, this, &Sheet::reject);
    connect(&state, &QObject::destroyed, this, &Sheet::reject);
}

} // namespace tovra
