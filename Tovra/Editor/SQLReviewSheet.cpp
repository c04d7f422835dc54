#include "Tovra/Editor/SQLReviewSheet.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Schema/ScriptText.h"

#include <QApplication>
#include <QClipboard>

namespace tovra {

SQLReviewSheet::SQLReviewSheet(QWidget *owner, const UIText &title, const QStringList &statements,
                               std::function<void()> onRun)
    : Sheet(owner)
{
    named(this, "sqlReview", title)->setPreferredSize(680, 440);
    const QString script = ScriptText::join(statements);

    auto *copy = new Button("Copy SQL", Button::Role::secondary, "doc.on.doc");
    copy->onClick([copy, script] {
        QApplication::clipboard()->setText(script);
        copy->setSymbol("checkmark");
    });
    auto *openInTab = (new Button("Open in Query Tab"))->onClick([this, script] {
        reject();
        emit AppEvents::shared().openQuery(script);
    });
    auto *run = named(new Button("Run", Button::Role::primary), "confirm")->onClick([this] { accept(); });
    Button *close = cancelButton(this, "Close");
    Column{
        sheetHeader("doc.text.magnifyingglass", title, counted(statements.size(), "statement")),
        grow(named(new SQLView(script), "reviewedSQL")),
        Row{copy, openInTab, stretch, close, run},
    }
        .spacing(16)
        .attachTo(this);
    // Run writes, so Return never presses it unless it has the focus.
    close->setFocus();
    keepReturnToFocus();
    connect(this, &QDialog::accepted, owner, std::move(onRun));
}

} // namespace tovra
