#include "TovraCore/Export/FormatWriter.h"

#include "TovraCore/Base/JSON.h"
#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/Export/XLSXWriter.h"
#include "TovraCore/SQL/Quoting.h"

namespace tovra {

namespace {

using Columns = FormatWriter::Columns;

/// Lines with a line feed between them, handed on in large pieces.
class LineWriter : public FormatWriter
{
public:
    LineWriter(Columns columns, Files::Sink sink) : m_columns(std::move(columns)), m_sink(std::move(sink)) {}

    void finish(ExportSummary &) override { m_sink(m_out); }

protected:
    void startLine()
    {
        if (m_out.size() > 256 * 1024) {
            m_sink(m_out);
            m_out.resize(0);
        }
        if (std::exchange(m_hasLines, true))
            m_out += '\n';
    }

    /// Valid until the next call.
    QByteArrayView textAt(RowView row, size_t column) { return text(*row[column], m_columns[column].type, m_storage); }

    const Columns m_columns;
    QByteArray m_out;

private:
    Files::Sink m_sink;
    QByteArray m_storage;
    bool m_hasLines = false;
};

class DelimitedWriter final : public LineWriter
{
public:
    DelimitedWriter(char separator, bool includeHeader, const Columns &columns, const Files::Sink &sink)
        : LineWriter(columns, sink), m_separator(separator)
    {
        for (const uchar byte : {separator, '"', '\n', '\r'})
            m_needsQuotes[byte] = true;
        if (!includeHeader)
            return;
        startLine();
        for (size_t column = 0; column < columns.size(); ++column)
            appendField(column, columns[column].name.toUtf8());
    }

    void add(RowView row) override
    {
        startLine();
        for (size_t column = 0; column < row.size(); ++column) {
            if (row[column])
                appendField(column, textAt(row, column));
            else
                appendField(column, m_separator == '\t' ? "NULL" : "", false);
        }
    }

private:
    /// A loader reads a bare NULL, or \N where backslashes escape, as SQL NULL, so text that spells one is quoted.
    void appendField(size_t column, QByteArrayView field, bool isText = true)
    {
        if (column > 0)
            m_out += m_separator;
        const bool spellsNull =
            isText && (field == "\\N" || (field.size() == 4 && field.compare("NULL", Qt::CaseInsensitive) == 0));
        if (spellsNull || std::ranges::any_of(field, [this](uchar byte) { return m_needsQuotes[byte]; }))
            m_out.append('"').append(field.toByteArray().replace('"', "\"\"")).append('"');
        else
            m_out += field;
    }

    char m_separator;
    std::array<bool, 256> m_needsQuotes{};
};

class MarkdownWriter final : public LineWriter
{
public:
    MarkdownWriter(bool includeHeader, const Columns &columns, const Files::Sink &sink) : LineWriter(columns, sink)
    {
        if (!includeHeader)
            return;
        startLine();
        for (const QueryResult::Column &column : columns)
            appendCell(column.name.toUtf8());
        m_out += "|\n" + QByteArray("| --- ").repeated(std::ssize(columns)) + '|';
    }

    void add(RowView row) override
    {
        startLine();
        for (size_t column = 0; column < row.size(); ++column)
            appendCell(row[column] ? textAt(row, column).toByteArray() : "NULL");
        m_out += '|';
    }

private:
    void appendCell(QByteArray cell)
    {
        m_out +=
            "| " + cell.replace('|', "\\|").replace("\r\n", "<br>").replace('\n', "<br>").replace('\r', "<br>") + ' ';
    }
};

class JSONWriter final : public LineWriter
{
public:
    JSONWriter(const Columns &columns, const Files::Sink &sink) : LineWriter(columns, sink)
    {
        for (size_t column = 0; column < columns.size(); ++column) {
            const QString &name = columns[column].name;
            QString key = name;
            const auto isTaken = [&] {
                return m_members.contains(key.toUtf8())
                       || (key != name && std::ranges::count(columns, key, &QueryResult::Column::name) > 0);
            };
            for (int suffix = 2; isTaken(); ++suffix)
                key = name + '_' + QString::number(suffix);
            m_members[key.toUtf8()] = column;
        }
        startLine();
        m_out += '[';
    }

    void add(RowView row) override
    {
        if (std::exchange(m_hasRows, true))
            m_out += ',';
        startLine();
        m_out += "  {";
        const char *before = "\n    ";
        for (const auto &[key, column] : m_members) {
            m_out += std::exchange(before, ",\n    ");
            JSON::appendString(m_out, key);
            m_out += " : ";
            if (row[column])
                JSON::appendString(m_out, textAt(row, column));
            else
                m_out += "null";
        }
        m_out += "\n  }";
    }

    void finish(ExportSummary &summary) override
    {
        m_out += m_hasRows ? "\n]" : "]";
        LineWriter::finish(summary);
    }

private:
    std::map<QByteArray, size_t> m_members;
    bool m_hasRows = false;
};

RowStatements::Target sqlTarget(const Exporter &options, Columns columns)
{
    RowKey allValues{RowKey::Kind::allColumns};
    for (qsizetype index = 0; index < std::ssize(columns); ++index) {
        QueryResult::Column &column = columns[index];
        if (!options.table.isEmpty() && !column.orgName.isEmpty())
            column.name = column.orgName;
        if (!options.readOnlyColumns.contains(index))
            allValues.columns.push_back(index);
    }
    // Unqualified, so that the script writes into whichever database it is loaded into.
    return {.table = SQL::ident(options.table.isEmpty() ? "table_name" : options.table),
            .columns = std::move(columns),
            .key = options.key.columns.empty() ? allValues : options.key,
            .unwritten = options.readOnlyColumns,
            .rowsPerInsert = options.insertBatch,
            .rowPerLine = options.insertBatch > 1};
}

class SQLWriter final : public LineWriter
{
public:
    using Verb = void (RowStatements::*)(RowView);

    SQLWriter(Verb verb, const Exporter &options, const Columns &columns, const Files::Sink &sink)
        : LineWriter(columns, sink), m_verb(verb), m_statements(sqlTarget(options, columns), [this](QByteArray sql) {
              startLine();
              m_out.append(sql).append(';');
          })
    {}

    void add(RowView row) override { (m_statements.*m_verb)(row); }

    void finish(ExportSummary &summary) override
    {
        m_statements.flush();
        LineWriter::finish(summary);
    }

private:
    Verb m_verb;
    RowStatements m_statements;
};

class WorkbookWriter final : public FormatWriter
{
public:
    WorkbookWriter(const Exporter &options, const Columns &columns, Files::Sink sink)
        : m_columns(columns), m_sink(std::move(sink)), m_texts(columns.size()), m_storage(columns.size()),
          m_workbook(options.table.isEmpty() ? "Export" : options.table, names(columns), options.includeHeader)
    {}

    void add(RowView row) override
    {
        for (size_t column = 0; column < row.size(); ++column)
            m_texts[column] = row[column] ? text(*row[column], m_columns[column].type, m_storage[column]) : CellView();
        m_workbook.addRow(m_texts);
    }

    void finish(ExportSummary &summary) override
    {
        m_workbook.finish(m_sink);
        summary.rowsLeftOut = m_workbook.rowsLeftOut();
        summary.rows -= summary.rowsLeftOut;
        summary.cellsCut = m_workbook.cellsCut();
        summary.cellsStripped = m_workbook.cellsStripped();
    }

private:
    static QStringList names(const Columns &columns)
    {
        QStringList list;
        for (const QueryResult::Column &column : columns)
            list << column.name;
        return list;
    }

    Columns m_columns;
    Files::Sink m_sink;
    std::vector<CellView> m_texts;
    QByteArrayList m_storage;
    XLSXWriter m_workbook;
};

} // namespace

std::unique_ptr<FormatWriter> FormatWriter::make(ExportFormat format, const Exporter &options, const Columns &columns,
                                                 const Files::Sink &sink)
{
    switch (format) {
    case ExportFormat::csv:
        return std::make_unique<DelimitedWriter>(',', options.includeHeader, columns, sink);
    case ExportFormat::xlsx:
        return std::make_unique<WorkbookWriter>(options, columns, sink);
    case ExportFormat::tsv:
        return std::make_unique<DelimitedWriter>('\t', options.includeHeader, columns, sink);
    case ExportFormat::json:
        return std::make_unique<JSONWriter>(columns, sink);
    case ExportFormat::markdown:
        return std::make_unique<MarkdownWriter>(options.includeHeader, columns, sink);
    case ExportFormat::sqlInsert:
        return std::make_unique<SQLWriter>(&RowStatements::insert, options, columns, sink);
    case ExportFormat::sqlUpdate:
        return std::make_unique<SQLWriter>(&RowStatements::update, options, columns, sink);
    case ExportFormat::sqlDelete:
        return std::make_unique<SQLWriter>(&RowStatements::remove, options, columns, sink);
    }
    Q_UNREACHABLE();
}

QByteArrayView FormatWriter::text(QByteArrayView bytes, ValueType type, QByteArray &storage)
{
    const bool isBytes = type == ValueType::binary || type == ValueType::bit || type == ValueType::geometry;
    if (isBytes && !displaysExactly(bytes, type))
        return storage = "0x" + bytes.toByteArray().toHex().toUpper();
    return bytes;
}

} // namespace tovra
