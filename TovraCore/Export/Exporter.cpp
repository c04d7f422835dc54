#include "TovraCore/Export/Exporter.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Export/FormatWriter.h"
#include "TovraCore/Export/XLSXWriter.h"
#include "TovraCore/Schema/TableColumns.h"

namespace tovra {

namespace {

constexpr qint64 rowsPerReport = 10'000;

/// One export under way.
class Run
{
public:
    Run(std::stop_token stop, const Exporter::Progress &progress) : m_stop(std::move(stop)), m_progress(progress) {}

    std::unique_ptr<FormatWriter> writer;
    ExportSummary summary;

    void add(RowView row)
    {
        throwIfStopped();
        writer->add(row);
        if (++summary.rows % rowsPerReport == 0 && m_progress)
            m_progress(summary.rows);
    }

    ExportSummary finish()
    {
        throwIfStopped();
        writer->finish(summary);
        throwIfStopped();
        return summary;
    }

    void throwIfStopped() const
    {
        if (m_stop.stop_requested())
            throw TovraError::cancelled();
    }

private:
    std::stop_token m_stop;
    const Exporter::Progress &m_progress;
};

ExportFormat textual(ExportFormat format)
{
    return enumCase(format).isBinary ? ExportFormat::csv : format;
}

} // namespace

QString ExportSummary::warning() const
{
    QStringList sentences;
    if (reachedRowLimit)
        sentences << "Only the first " + counted(rows + rowsLeftOut, "row") + " were read; there are more.";
    if (rowsLeftOut > 0) {
        sentences << "Excel holds at most " + counted(XLSXWriter::maxRows, "row") + " — " + counted(rowsLeftOut, "row")
                         + " left out.";
    }
    if (cellsCut > 0) {
        sentences << "An Excel cell holds at most " + counted(XLSXWriter::maxCellLength, "character") + " — "
                         + counted(cellsCut, "value") + " cut.";
    }
    if (cellsStripped > 0) {
        sentences << "An Excel cell can't hold control characters such as NUL — they were left out of "
                         + counted(cellsStripped, "value") + '.';
    }
    return sentences.join(' ');
}

QString wholeText(QByteArrayView bytes, ValueType type)
{
    if (displaysExactly(bytes, type))
        return displayText(bytes, type);
    QByteArray storage;
    return QString::fromUtf8(FormatWriter::text(bytes, type, storage));
}

Exporter Exporter::of(const TableRows &rows)
{
    return {.schema = rows.schema, .table = rows.table, .key = rows.key, .readOnlyColumns = rows.readOnlyColumns};
}

QString Exporter::render(ExportFormat format, const QueryResult &rows) const
{
    QByteArray text;
    write(textual(format), rows, [&](QByteArrayView piece) { text += piece; });
    return QString::fromUtf8(text);
}

ExportSummary Exporter::write(ExportFormat format, const QueryResult &rows, const Files::Sink &sink,
                              std::stop_token stop, const Progress &progress) const
{
    Run run(stop, progress);
    run.writer = FormatWriter::make(format, *this, rows.columns, sink);
    run.summary.reachedRowLimit = rows.truncated;
    std::vector<CellView> values(rows.columns.size());
    for (qsizetype row = 0; row < rows.rowCount(); ++row) {
        for (qsizetype column = 0; column < rows.columnCount(); ++column)
            values[column] = rows.bytes(row, column);
        run.add(values);
    }
    return run.finish();
}

ExportSummary Exporter::save(ExportFormat format, const QueryResult &rows, const QString &path, std::stop_token stop,
                             const Progress &progress) const
{
    ExportSummary summary;
    Files::streamAtomically(path,
                            [&](const Files::Sink &sink) { summary = write(format, rows, sink, stop, progress); });
    return summary;
}

std::pair<QString, ExportSummary> Exporter::render(ExportFormat format, MySQLClient &client, const TableQuery &query,
                                                   std::stop_token stop, const Progress &progress) const
{
    QByteArray text;
    const ExportSummary summary = write(
        textual(format), client, query, [&](QByteArrayView piece) { text += piece; }, stop, progress);
    return {QString::fromUtf8(text), summary};
}

ExportSummary Exporter::write(ExportFormat format, MySQLClient &client, const TableQuery &query,
                              const Files::Sink &sink, std::stop_token stop, const Progress &progress) const
{
    TableQuery whole = query;
    whole.page = 0;
    whole.pageSize = rowLimit + 1;
    Run run(stop, progress);
    try {
        const MySQLClient::StopScope scope(client, stop);
        const TableInfo info = loadTableColumns(client, query.schema, query.table);
        const auto start = [&](const std::vector<QueryResult::Column> &columns) {
            QueryResult shape;
            shape.columns = columns;
            Exporter exporter = of(TableRows::over(shape, info));
            exporter.includeHeader = includeHeader;
            exporter.insertBatch = insertBatch;
            run.writer = FormatWriter::make(format, exporter, columns, sink);
        };
        const ExactSelect select =
            enumCase(format).needsTable ? ExactSelect(info.schema, info.name, info.columns) : ExactSelect::star(info);
        // A raw filter can comment the LIMIT out.
        run.summary.reachedRowLimit = select.stream(
            client, whole.clauses(client.backslashEscapes()), start, [&](RowView row) { run.add(row); }, rowLimit);
    } catch (const Error &) {
        run.throwIfStopped();
        throw;
    }
    return run.finish();
}

ExportSummary Exporter::save(ExportFormat format, MySQLClient &client, const TableQuery &query, const QString &path,
                             std::stop_token stop, const Progress &progress) const
{
    ExportSummary summary;
    Files::streamAtomically(
        path, [&](const Files::Sink &sink) { summary = write(format, client, query, sink, stop, progress); });
    return summary;
}

} // namespace tovra
