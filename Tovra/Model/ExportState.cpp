#include "Tovra/Model/ExportState.h"

#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Export/XLSXWriter.h"

#include <QFileInfo>

namespace tovra {

namespace {

constexpr SettingKey<QString> formatSetting{"exportFormat", "csv"};

/// The most of a value that a preview shows.
constexpr qsizetype longest = 1000;

/// Keeps a preview quick to make and to show, however large the values are.
std::optional<QByteArray> abridged(CellView value, ValueType type)
{
    if (!value || value->size() <= longest)
        return value ? std::optional(value->toByteArray()) : std::nullopt;
    if (type != ValueType::text)
        return value->first(longest).toByteArray();
    return (QString::fromUtf8(value->first(longest)).chopped(4) + "…").toUtf8();
}

/// The first of the rows, or of those picked among them.
QueryResult firstRows(const QueryResult &all, const std::optional<RowSet> &picked, qsizetype count)
{
    QueryResult first;
    first.columns = all.columns;
    std::vector<std::optional<QByteArray>> values(all.columns.size());
    const auto add = [&](qsizetype row) {
        for (qsizetype column = 0; column < all.columnCount(); ++column)
            values[column] = abridged(all.bytes(row, column), all.columns[column].type);
        first.appendRow(std::vector<CellView>(values.begin(), values.end()));
    };
    if (picked)
        std::ranges::for_each(*picked | std::views::take(count), add);
    else
        std::ranges::for_each(std::views::iota(qsizetype(0), std::min(count, all.rowCount())), add);
    return first;
}

} // namespace

struct ExportState::Output
{
    ExportSummary summary;
    QString text; ///< when there is no file
};

ExportState::ExportState(ExportRequest request, qint64 rowLimit) : m_request(std::move(request)), m_rowLimit(rowLimit)
{
    if (m_request.query) {
        loadFirstRows();
    } else {
        m_rows = m_request.loaded;
        m_total = m_request.picked ? std::ssize(*m_request.picked) : m_rows->result.rowCount();
    }
}

void ExportState::loadFirstRows()
{
    TableQuery query = *m_request.query;
    query.page = 0;
    query.pageSize = previewRows + 1;
    m_load = m_request.session->run(
        // One character more than is shown, so that a value that is cut still looks cut: more than `longest` bytes.
        this, {}, [query](MySQLClient &client) { return query.load(client, longest + 1); },
        [this](Outcome<TableRows> rows) {
            m_error = rows.error();
            if (rows) {
                m_rows = std::move(*rows);
                count();
            }
            emit changed();
        });
}

void ExportState::count()
{
    if (m_rows->result.rowCount() <= previewRows) {
        m_total = m_rows->result.rowCount();
        return;
    }
    m_count = m_request.session->run(
        this, {.givesWay = true}, [query = *m_request.query](MySQLClient &client) { return query.count(client); },
        [this](Outcome<qint64> total) {
            if (total)
                m_total = *total;
            emit changed();
        });
}

ExportFormat ExportState::format() const
{
    return fromRawValue<ExportFormat>(Settings::shared().get(formatSetting)).value_or(ExportFormat::csv);
}

void ExportState::setFormat(ExportFormat format)
{
    Settings::shared().set(formatSetting, rawValue(format));
    optionsChanged();
}

bool ExportState::includesHeader() const
{
    return Settings::shared().get(Preferences::exportHeaders);
}

void ExportState::setIncludesHeader(bool includes)
{
    Settings::shared().set(Preferences::exportHeaders, includes);
    optionsChanged();
}

void ExportState::setInsertBatch(qsizetype rows)
{
    m_insertBatch = rows;
    optionsChanged();
}

void ExportState::optionsChanged()
{
    m_written.reset();
    emit changed();
}

QString ExportState::warning() const
{
    if (m_written)
        return m_written->warning();
    if (!m_total)
        return {};

    QStringList sentences;
    if (m_request.query && *m_total > m_rowLimit)
        sentences << "An export reads at most " + counted(m_rowLimit, "row") + " — the rest will be left out.";
    else if (!m_request.query && !m_request.picked && m_rows->result.truncated)
        sentences << ExportSummary{.rows = *m_total, .reachedRowLimit = true}.warning();
    if (format() == ExportFormat::xlsx && *m_total + includesHeader() > XLSXWriter::maxRows)
        sentences << "Excel holds at most " + counted(XLSXWriter::maxRows, "row") + " — the rest will be cut.";
    return sentences.join(' ');
}

bool ExportState::lacksTable() const
{
    return enumCase(format()).needsTable && m_rows && m_rows->table.isEmpty();
}

QString ExportState::rowCountText() const
{
    if (m_total)
        return grouped(*m_total);
    if (isLoading() || m_count.isRunning())
        return "loading…";
    return m_rows ? "more than " + grouped(previewRows) : "—";
}

Exporter ExportState::exporter() const
{
    Exporter exporter = Exporter::of(*m_rows);
    exporter.includeHeader = includesHeader();
    exporter.insertBatch = format() == ExportFormat::sqlInsert ? m_insertBatch : 1;
    exporter.rowLimit = m_rowLimit;
    return exporter;
}

QString ExportState::previewText() const
{
    if (!m_rows)
        return {};
    QString text = exporter().render(format(), firstRows(m_rows->result, m_request.picked, previewRows));
    if (format() == ExportFormat::xlsx)
        text.prepend("Excel workbook — preview shown as CSV. Header row is bold, frozen and filterable.\n\n");
    const qsizetype count = m_request.picked ? std::ssize(*m_request.picked) : m_rows->result.rowCount();
    return count > previewRows ? text + "\n…" : text;
}

QString ExportState::suggestedFileName() const
{
    QString name = m_request.query ? m_request.query->table : m_request.loaded.table;
    // A table's name must not choose the folder.
    name.replace('/', '_');
    return (name.isEmpty() ? "export" : name) + '.' + enumCase(format()).fileExtension;
}

std::optional<double> ExportState::fractionWritten() const
{
    if (m_total.value_or(0) == 0)
        return std::nullopt;
    return double(m_rowsWritten) / double(std::min(*m_total, m_rowLimit));
}

void ExportState::write(const std::optional<QString> &path)
{
    if (!canWrite())
        return;
    const auto report = [this](qint64 rows) {
        m_rowsWritten = rows;
        emit progressed();
    };
    const auto produce = [path, report, format = format(), exporter = exporter()](const TaskContext &task,
                                                                                  auto &...source) -> Output {
        const Exporter::Progress progress = [&](qint64 rows) { task.post(std::bind_front(report, rows)); };
        if (path)
            return {exporter.save(format, source..., *path, task.stopToken(), progress)};
        QByteArray text;
        const Files::Sink append = [&](QByteArrayView piece) { text += piece; };
        const ExportSummary summary = exporter.write(format, source..., append, task.stopToken(), progress);
        return {summary, QString::fromUtf8(text)};
    };
    const auto done = [this, path, format = format()](Outcome<Output> output) { finish(path, format, output); };

    if (const auto &query = m_request.query) {
        const auto stream = [=](MySQLClient &client, const TaskContext &task) { return produce(task, client, *query); };
        m_write = m_request.session->run(this, {}, stream, done);
    } else {
        const auto pick = [produce, rows = m_rows->result, picked = m_request.picked](const TaskContext &task) {
            return produce(task, picked ? ResultState::Snapshot{.loaded = rows}.rows(*picked) : rows);
        };
        m_write = runInBackground(this, pick, done);
    }
    m_rowsWritten = 0;
    m_error.clear();
    optionsChanged();
}

void ExportState::finish(const std::optional<QString> &path, ExportFormat format, const Outcome<Output> &output)
{
    m_error = output.error();
    if (output)
        m_written = output->summary;
    emit changed();
    if (!output)
        return;

    const QString rows = QString::number(m_written->rows) + (m_written->rows == 1 ? " row" : " rows");
    const QString news =
        path ? "Exported " + rows + " to " + QFileInfo(*path).fileName() : "Copied " + rows + " as " + label(format);
    if (!path)
        emit copied(output->text);
    emit AppEvents::shared().notice(warning().isEmpty() ? news : news + ". " + warning());
    emit finished(warning().isEmpty());
}

} // namespace tovra
