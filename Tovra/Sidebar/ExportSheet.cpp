#include "Tovra/Sidebar/ExportSheet.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

ExportSheet::ExportSheet(QWidget *owner, ExportRequest request, qint64 rowLimit)
    : Sheet(owner), m_state(std::move(request), rowLimit)
{
    named(this, "exportSheet", m_state.request().title);
    setPreferredSize(860, 480);
    named(m_preview, "preview", "Preview")->monospaced()->readOnly()->setLineWrapMode(QPlainTextEdit::NoWrap);
    Column{
        sheetHeader("square.and.arrow.up", m_state.request().title),
        grow(Row{options(), grow(Column{sectionTitle("Preview"), grow(m_preview)})}.spacing(20)),
        m_warning,
        m_error,
        footer(),
    }
        .spacing(16)
        .attachTo(this);
    m_format->setFocus();

    connect(&m_state, &ExportState::changed, this, &ExportSheet::refresh);
    connect(&m_state, &ExportState::progressed, this, &ExportSheet::showProgress);
    connect(&m_state, &ExportState::copied, this,
            [](const QString &text) { QGuiApplication::clipboard()->setText(text); });
    connect(&m_state, &ExportState::finished, this,
            [this](bool isComplete) { isComplete ? accept() : m_cancel->setTitle("Close"); });
    if (const ConnectionSession *session = m_state.request().session)
        connect(session, &ConnectionSession::endpointChanged, this, &QDialog::reject);
    refresh();
}

QWidget *ExportSheet::options()
{
    m_format->setValue(m_state.format());
    named(m_format, "format")->onPick([this](ExportFormat format) { m_state.setFormat(format); });
    m_header->setChecked(m_state.includesHeader());
    m_header->onToggle([this](bool includes) { m_state.setIncludesHeader(includes); });
    m_batch->setCurrentText(QString::number(m_state.insertBatch()));
    named(m_batch, "insertBatch")->onPick([this](int) { m_state.setInsertBatch(m_batch->currentText().toInt()); });

    m_options =
        Column{
            sectionTitle("Options"),
            Form{{"Format", m_format},
                 {"", m_header},
                 {"Rows per INSERT", m_batch},
                 {"Rows", named(m_rowCount, "rowCount")}}
                .labelWidth(104),
            m_noTable,
            stretch,
        }
            .widget();
    return withWidth(m_options, 316);
}

QWidget *ExportSheet::footer()
{
    m_copy->onClick([this] { m_state.copy(); });
    m_save->onClick([this] { save(); });
    return Row{m_spinner, withWidth(m_progress, 120), grow(m_status->eliding()), m_cancel, m_copy, m_save}.widget();
}

void ExportSheet::refresh()
{
    const ExportFormatCase format = enumCase(m_state.format());
    m_options->setDisabled(m_state.isWriting());
    m_header->setEnabled(format.supportsHeader);
    m_batch->setVisible(format.value == ExportFormat::sqlInsert);
    m_rowCount->setText(m_state.rowCountText());
    m_noTable->setText(m_state.lacksTable() ? "No source table — statements use `table_name`." : "");
    if (const QString preview = m_state.previewText(); preview != m_preview->toPlainText())
        m_preview->setPlainText(preview);
    m_warning->setText(m_state.warning());
    m_error->setText(m_state.error());
    m_cancel->setTitle("Cancel");
    m_copy->setEnabled(m_state.canWrite() && !format.isBinary);
    m_save->setEnabled(m_state.canWrite());
    showProgress();
}

void ExportSheet::showProgress()
{
    const qint64 rows = m_state.rowsWritten();
    m_spinner->setVisible(m_state.isLoading());
    m_progress->setVisible(m_state.isWriting());
    m_progress->setFraction(rows > 0 ? m_state.fractionWritten() : std::nullopt);
    if (m_state.isWriting())
        m_status->setText(rows > 0 ? "Exporting… " + counted(rows, "row") : "Exporting…");
    else
        m_status->setText(m_state.isLoading() ? "Loading rows…" : "");
}

void ExportSheet::save()
{
    const ExportFormatCase format = enumCase(m_state.format());
    const QString filter = QString(format.fileExtension).toUpper() + " files (*." + format.fileExtension + ')';
    FileChooser::saveFile(
        this,
        {.title = m_state.request().title, .filter = filter, .path = m_state.suggestedFileName(), .kind = "export"},
        [this](const QString &path) { m_state.save(path); });
}

} // namespace tovra
