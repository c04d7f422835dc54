#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Backup/ImportFile.h"

namespace tovra {

/// Gathers a file and the way to read it, and starts the import as an operation of the application.
class ImportSheet : public Sheet
{
    Q_OBJECT

public:
    ImportSheet(QWidget *owner, AppModel &app, ConnectionSession &session, TableInfo table);

private:
    CheckBox *toggle(const UIText &title, bool ImportOptions::*option);
    void choose();
    void adopt(Outcome<ImportFile> file);
    void refresh();
    void start();

    AppModel &m_app;
    ConnectionSession &m_session;
    const TableInfo m_table;
    std::optional<ImportFile> m_file;
    ImportOptions m_options;
    Task m_read;

    Label *m_fileName = new Label;
    EnumPicker<ImportDialect> *m_dialect = new EnumPicker<ImportDialect>;
    CheckBox *m_skipHeader = toggle("First line is a header", &ImportOptions::skipHeader);
    CheckBox *m_matchNames = toggle("Match columns by header names", &ImportOptions::useHeaderColumns);
    Label *m_header = new Label({}, TextStyle::subheadline, Palette::secondary);
    Label *m_nullNote = note("Empty fields become NULL where the column allows it.");
    CheckBox *m_escapes = toggle("Backslashes are escapes, as in \\N for NULL", &ImportOptions::backslashEscapes);
    Banner *m_missing = new Banner(Banner::Tone::warning);
    Banner *m_shellProblem = new Banner(Banner::Tone::warning);
    Banner *m_error = new Banner;
    Button *m_import = new Button("Import", Button::Role::primary);
};

} // namespace tovra
