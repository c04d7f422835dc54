#include "Tovra/Library/SaveQuerySheet.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Store/QueryLibrary.h"

namespace tovra {

namespace {

QString nameFromSQL(const QString &sql)
{
    const QString line = QueryLibrary::firstLine(sql);
    return line.isEmpty() ? "Query" : firstCharacters(line, 40);
}

} // namespace

SaveQuerySheet::SaveQuerySheet(QWidget *owner, AppModel &app, Request request,
                               std::function<void(const Snippet &)> save)
    : Sheet(owner, 460), m_app(app), m_request(std::move(request)), m_folders(QStringList{""} + app.queryFolders()),
      m_name(named(new TextField("e.g. Revenue by country"), "name")), m_folder(named(new Picker, "folder", "Folder")),
      m_newFolder(named(new TextField("New folder (use / to nest)"), "newFolder", "New folder")),
      m_onlyHere(named(new CheckBox("Only show for " + shortened(m_request.sessionProfile.displayName(), 32),
                                    m_request.snippet.connectionID.has_value()),
                       "onlyHere")),
      m_asNew(m_request.allowSaveAsNew ? named(new CheckBox("Save as a new query (keep the original)"), "asNew")
                                       : nullptr),
      m_parameters(note({}))
{
    constexpr qsizetype previewLength = 2000;
    Form form{{"Name", m_name}, {"Folder", makeFolderRow()}, {"", m_onlyHere}};
    if (m_asNew)
        form.add({"", m_asNew});
    auto *preview = (new SQLView(shortened(m_request.snippet.sql, previewLength)))->fitLines(4);
    preview->setFocusPolicy(Qt::ClickFocus);
    auto *saveButton = named(new Button("Save", Button::Role::primary), "confirm")->onClick([this] { accept(); });
    Column{
        sheetHeader("bookmark", m_request.title),
        form,
        Column{preview, m_parameters}.spacing(6),
        Row{stretch, cancelButton(this), saveButton},
    }
        .spacing(16)
        .attachTo(named(this, "saveQuery", m_request.title));
    askBeforeDroppingInput("Discard the name you typed?");

    m_entry->hide();
    findParameters();
    m_name->setText(m_request.snippet.name);
    m_name->selectAll();
    m_name->setFocus();
    connect(this, &QDialog::accepted, owner, [this, save = std::move(save)] { save(commit()); });
}

void SaveQuerySheet::setSQL(const QString &sql)
{
    m_request.snippet.sql = sql;
    findParameters();
}

void SaveQuerySheet::findParameters()
{
    // Finding them reads the whole text, which may be megabytes long.
    m_parameters->hide();
    m_findingParameters = runInBackground(
        this, [snippet = m_request.snippet] { return snippet.parameters(); },
        [this](Outcome<QStringList> names) {
            if (names && !names->isEmpty()) {
                m_parameters->setText("Asks for :" + names->join(", :") + " each time it runs.");
                m_parameters->show();
            }
        });
}

QWidget *SaveQuerySheet::makeFolderRow()
{
    for (const QString &path : m_folders)
        m_folder->addItem(path.isEmpty() ? "Top level"
                                         : QString(4 * path.count(u'/'), u' ') + QueryLibrary::name(path));
    m_folder->setCurrentIndex(std::max(0, int(m_folders.indexOf(m_request.snippet.folder))));

    auto *add = iconButton("folder.badge.plus", "New folder")->onClick([this] { setAddingFolder(true); });
    auto *cancel = named(new Button("Cancel"), "cancelNewFolder")->onClick([this] { setAddingFolder(false); });
    m_chooser = Row{grow(m_folder), add}.spacing(6).widget();
    m_entry = Row{grow(m_newFolder), cancel}.spacing(6).widget();
    return Column{m_chooser, m_entry}.widget();
}

void SaveQuerySheet::setAddingFolder(bool adding)
{
    m_newFolder->clear();
    m_chooser->setVisible(!adding);
    m_entry->setVisible(adding);
    if (adding)
        m_newFolder->setFocus();
    else
        m_folder->setFocus();
}

Snippet SaveQuerySheet::commit()
{
    Snippet snippet = m_asNew && m_asNew->isChecked() ? Snippet{.sql = m_request.snippet.sql} : m_request.snippet;
    const bool isAddingFolder = !m_entry->isHidden();
    snippet.folder =
        isAddingFolder ? QueryLibrary::normalize(m_newFolder->text()) : m_folders[m_folder->currentIndex()];
    if (isAddingFolder && !snippet.folder.isEmpty())
        m_app.setSnippetFolders(m_app.snippetFolders() + QStringList{snippet.folder});

    const QString typed = m_name->text().trimmed();
    snippet.name = QueryLibrary::uniqueName(typed.isEmpty() ? nameFromSQL(snippet.sql) : typed, snippet.folder,
                                            m_app.snippets(), snippet.id);
    snippet.connectionID = m_onlyHere->isChecked() ? std::optional(m_request.sessionProfile.id) : std::nullopt;
    return snippet;
}

} // namespace tovra
