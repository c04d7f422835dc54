#include "Tovra/Sidebar/ImportSheet.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

#include <QFileInfo>

namespace tovra {

ImportSheet::ImportSheet(QWidget *owner, AppModel &app, ConnectionSession &session, TableInfo table)
    : Sheet(owner, 520), m_app(app), m_session(session), m_table(std::move(table))
{
    named(this, "importSheet", "Import");
    hangFromTop();
    Button *choose = (new Button("Choose…"))->onClick([this] { this->choose(); });
    named(m_dialect, "format")->onPick([this](ImportDialect dialect) {
        m_options.dialect = dialect;
        refresh();
    });
    Column{
        sheetHeader("square.and.arrow.down", "Import",
                    "Uses MySQL Shell's parallel importer — files are split into chunks and loaded on several "
                    "threads. Needs local_infile=ON."),
        Form{
            {"Into", (new Label(m_table.id()))->eliding(Qt::ElideMiddle)},
            {"File", Row{grow(m_fileName->eliding(Qt::ElideMiddle)), choose}},
            {"Format", m_dialect},
            {"", m_skipHeader},
            {"", m_matchNames},
            {"", named(m_header, "header")->monospaced()->wrapping()},
            {"", m_nullNote},
            {"", m_escapes},
            {"", toggle("Replace rows with duplicate keys", &ImportOptions::replace)},
        },
        m_missing,
        m_shellProblem,
        m_error,
        Row{stretch, cancelButton(this), m_import->onClick([this] { start(); })},
    }
        .spacing(16)
        .attachTo(this);
    choose->setFocus();

    connect(&app, &AppModel::shellStatusChanged, this, &ImportSheet::refresh);
    refresh();
}

CheckBox *ImportSheet::toggle(const UIText &title, bool ImportOptions::*option)
{
    return (new CheckBox(title, m_options.*option))->onToggle([this, option](bool on) {
        m_options.*option = on;
        refresh();
    });
}

void ImportSheet::choose()
{
    const QString filter = "Data files (*.csv *.tsv *.json *.jsonl *.txt);;All files (*)";
    FileChooser::openFile(this, {.title = "Import", .filter = filter, .kind = "import"}, [this](const QString &path) {
        m_read = runInBackground(
            this, [path] { return ImportFile::read(path); },
            [this](Outcome<ImportFile> file) { adopt(std::move(file)); });
        refresh();
    });
}

void ImportSheet::adopt(Outcome<ImportFile> file)
{
    m_error->setText(file.error());
    m_file.reset();
    if (file) {
        m_file = std::move(*file);
        const bool wasJSON = std::exchange(m_options.dialect, m_file->dialect()) == ImportDialect::json;
        if (const bool isJSON = m_options.dialect == ImportDialect::json; isJSON || wasJSON)
            m_options.skipHeader = !isJSON;
        m_options.backslashEscapes = m_file->escapesWithBackslash();
        m_import->setEnabled(true);
        m_import->setFocus();
    }
    refresh();
}

void ImportSheet::refresh()
{
    using Shell = AppModel::ShellStatus::State;
    m_fileName->setText(m_file ? QFileInfo(m_file->path()).fileName() : "No file chosen");
    m_fileName->setInk(m_file ? Palette::text : Palette::secondary);
    m_dialect->setValue(m_options.dialect);
    m_skipHeader->setChecked(m_options.skipHeader);
    m_escapes->setChecked(m_options.backslashEscapes);
    m_escapes->setVisible(m_options.dialect != ImportDialect::json);

    const QStringList header = m_file && m_options.skipHeader ? m_file->header(m_options.dialect) : QStringList();
    m_matchNames->setVisible(!header.isEmpty());
    m_header->setVisible(!header.isEmpty());
    m_header->setText(shortened(header.join(", "), 110));
    m_nullNote->setVisible(!header.isEmpty() && m_options.useHeaderColumns && m_options.readsEmptyTextAsNull());
    const QStringList missing = m_file ? m_options.missingColumns(*m_file, m_table) : QStringList();
    m_missing->setText(missing.isEmpty() ? QString() : "Not in table: " + shortened(missing.join(", "), 200));

    const AppModel::ShellStatus &shell = m_app.shellStatus();
    m_shellProblem->setText(shell.state == Shell::missing ? shell.text : QString());
    m_import->setEnabled(m_file && !m_read.isRunning() && shell.state == Shell::ready);
}

void ImportSheet::start()
{
    const TableImport import = m_options.import(*m_file, m_table);
    m_app.runImport(import, m_session.profile());
    m_session.open({.kind = WorkspaceTab::Kind::activity}, true);
    accept();
}

} // namespace tovra
