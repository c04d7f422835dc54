#include "Tovra/Library/FolderNameSheet.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Store/QueryLibrary.h"

namespace tovra {

FolderNameSheet::FolderNameSheet(QWidget *owner, const QString &parent, const std::optional<QString> &oldName,
                                 std::function<void(const QString &)> save)
    : Sheet(owner, 360)
{
    const UIText title = oldName ? "Rename folder" : "New folder";
    auto *name = named(new TextField("e.g. Reports"), "name", "Name");
    auto *commit = named(new Button(oldName ? "Rename" : "Create", Button::Role::primary), "confirm");
    Column{
        sheetHeader("folder", title, parent.isEmpty() ? QString() : "Inside " + parent),
        Column{name, note("Use / to nest: Finance/Monthly")}.spacing(6),
        Row{stretch, cancelButton(this), commit->onClick([this] { accept(); })},
    }
        .spacing(16)
        .attachTo(named(this, "folderName", title));
    askBeforeDroppingInput("Discard the name you typed?");

    commit->setEnabled(false);
    connect(name, &QLineEdit::textChanged, commit,
            [commit](const QString &text) { commit->setDisabled(QueryLibrary::normalize(text).isEmpty()); });
    name->setText(oldName.value_or(QString()));
    name->selectAll();
    name->setFocus();
    connect(this, &QDialog::accepted, owner,
            [name, parent, save = std::move(save)] { save(QueryLibrary::normalize(parent + '/' + name->text())); });
}

} // namespace tovra
