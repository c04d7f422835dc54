#include "TovraCore/Backup/ImportFile.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Schema/TableColumns.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tovra {

namespace {

struct FirstLine
{
    QStringList fields;
    QChar end; ///< null when the text ended first
};

FirstLine firstLine(const QString &text, QChar separator)
{
    FirstLine line;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && line.end.isNull(); ++i) {
        const QChar character = text[i];
        if (quoted && character == '"' && i + 1 < text.size() && text[i + 1] == '"')
            field += text[++i];
        else if (character == '"' && (quoted || field.trimmed().isEmpty()))
            quoted = !quoted;
        else if (!quoted && character == separator)
            line.fields << std::exchange(field, {}).trimmed();
        else if (!quoted && (character == '\n' || character == '\r'))
            line.end = character;
        else
            field += character;
    }
    if (!text.isEmpty())
        line.fields << field.trimmed();
    return line;
}

/// SQL that turns the field %1 into the column's value; empty when the field is the value.
QString decoder(const ColumnInfo &column, bool emptyTextIsNull)
{
    using enum TypeFamily;
    const TypeFamily family = typeFamily(column.type);
    const bool isBytes = family == binary || family == blob || family == bit || family == geometry;
    const bool canBeEmpty =
        family == string || family == text || family == binary || family == blob || column.type.startsWith("set");
    const bool emptyIsNull = column.nullable && (emptyTextIsNull || !canBeEmpty);

    const QString field = emptyIsNull ? "IF(LENGTH(%1) = 0, NULL, %1)" : "%1";
    // Without the cast, the decoded bytes would be converted to the field's character set.
    if (isBytes)
        return "COALESCE(IF(LEFT(%1, 2) = '0x', UNHEX(SUBSTRING(%1, 3)), NULL), CAST(" + field + " AS BINARY))";
    return emptyIsNull ? field : QString();
}

} // namespace

ImportFile ImportFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Couldn't read " + path + ": " + file.errorString());
    return {path, file.read(65'536)};
}

// Decoding drops a byte order mark.
ImportFile::ImportFile(QString path, const QByteArray &head) : m_path(std::move(path)), m_text(QString::fromUtf8(head))
{
    const auto start = std::ranges::find_if(std::as_const(m_text), [](QChar c) { return c != '\n' && c != '\r'; });
    m_leadingEmptyLines = int(std::count(m_text.cbegin(), start, '\n'));
    m_text = m_text.sliced(start - m_text.cbegin());
}

ImportDialect ImportFile::dialect() const
{
    const QString extension = QFileInfo(m_path).suffix().toLower();
    if (extension == "tsv")
        return ImportDialect::tsv;
    if (extension.startsWith("json"))
        return ImportDialect::json;
    return firstLine(m_text, ',').end == '\n' ? ImportDialect::csvUnix : ImportDialect::csv;
}

bool ImportFile::escapesWithBackslash() const
{
    static const QRegularExpression null(R"((^|[,\t\n])\\N([,\t\r\n]|$))");
    return m_text.contains(null);
}

QStringList ImportFile::header(ImportDialect dialect) const
{
    if (dialect == ImportDialect::json)
        return {};
    return firstLine(m_text, dialect == ImportDialect::tsv ? '\t' : ',').fields;
}

QStringList ImportOptions::columns(const ImportFile &file) const
{
    return skipHeader && useHeaderColumns ? file.header(dialect) : QStringList();
}

QStringList ImportOptions::missingColumns(const ImportFile &file, const TableInfo &table) const
{
    QStringList names = columns(file);
    names.removeIf([&](const QString &name) {
        return name.isEmpty() || std::ranges::find(table.columns, name, &ColumnInfo::name) != table.columns.end();
    });
    return names;
}

// As empty text, such a NULL could break a unique key or a JSON column's check, and the importer drops those rows.
bool ImportOptions::readsEmptyTextAsNull() const
{
    return (dialect == ImportDialect::csv || dialect == ImportDialect::csvUnix) && !backslashEscapes;
}

TableImport ImportOptions::import(const ImportFile &file, const TableInfo &table) const
{
    TableImport import{.file = file.path(),
                       .schema = table.schema,
                       .table = table.name,
                       .dialect = rawValue(dialect),
                       .skipHeader = skipHeader,
                       .columns = columns(file),
                       .replaceDuplicates = replace,
                       .linesBeforeHeader = file.leadingEmptyLines(),
                       .backslashIsText = !backslashEscapes && dialect != ImportDialect::json};
    for (QString &name : import.columns) {
        const ColumnInfo *column = table.column(name);
        if (column && column->isGenerated())
            name.clear();
        else if (const QString sql = column ? decoder(*column, readsEmptyTextAsNull()) : QString(); !sql.isEmpty())
            import.decoders.insert(name, sql);
    }
    return import;
}

} // namespace tovra
