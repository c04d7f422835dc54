#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ExportState.h"

namespace tovra {

/// Previews rows in a format, and copies or saves them: `(new ExportSheet(owner, request))->open()`.
/// Closing it stops the export. It stays open after one that had to leave something out.
class ExportSheet : public Sheet
{
    Q_OBJECT

public:
    ExportSheet(QWidget *owner, ExportRequest request, qint64 rowLimit = Exporter::maxRows);

private:
    QWidget *options();
    QWidget *footer();
    void refresh();
    void showProgress();
    void save();

    ExportState m_state;
    EnumPicker<ExportFormat> *m_format = new EnumPicker<ExportFormat>;
    CheckBox *m_header = new CheckBox("Include column names");
    Picker *m_batch = new Picker({"1", "50", "100", "500", "1000"});
    Label *m_rowCount = new Label;
    Banner *m_noTable = new Banner(Banner::Tone::warning);
    QWidget *m_options = nullptr;
    TextArea *m_preview = new TextArea;
    Banner *m_warning = new Banner(Banner::Tone::warning);
    Banner *m_error = new Banner;
    Spinner *m_spinner = new Spinner;
    ProgressBar *m_progress = new ProgressBar;
    Label *m_status = new Label({}, TextStyle::callout, Palette::secondary);
    Button *m_cancel = cancelButton(this);
    Button *m_copy = new Button("Copy to Clipboard");
    Button *m_save = new Button("Save…", Button::Role::primary);
};

} // namespace tovra
