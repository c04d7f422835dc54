#include "Tovra/DataGrid/SQLPreviewSheet.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

SQLPreviewSheet::SQLPreviewSheet(QWidget *owner, ResultState &state) : Sheet(owner)
{
    constexpr qsizetype longestShown = 200'000;
    const QString sql = state.pendingSQL().join(";\n") + ';';
    auto *statements =
        named(new SQLView(sql.size() > longestShown ? sql.left(longestShown) + "…" : sql), "statements", "Statements");
    statements->setFocusPolicy(Qt::ClickFocus);

    auto *copy = (new Button("Copy SQL"))->onClick([sql] { QGuiApplication::clipboard()->setText(sql); });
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
