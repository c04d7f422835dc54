#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/MySQLShell/ShellScript.h"

namespace tovra {

enum class ImportDialect { csv, csvUnix, tsv, json };

/// The raw value is MySQL Shell's name for the format.
constexpr auto enumCases(ImportDialect)
{
    using enum ImportDialect;
    return std::to_array<EnumCase<ImportDialect>>({
        {csv, "csv", "CSV"},
        {csvUnix, "csv-unix", "CSV (Unix line endings)"},
        {tsv, "tsv", "TSV"},
        {json, "json", "JSON lines"},
    });
}

/// The start of a file to import, and what that tells of the rest.
class ImportFile
{
public:
    /// Reads the first 64 KB. Blocks and throws.
    static ImportFile read(const QString &path);
    ImportFile(QString path, const QByteArray &head);

    const QString &path() const { return m_path; }
    /// Judged by the name's extension and the first line end.
    ImportDialect dialect() const;
    /// Whether it writes NULL as `\N`, the mark of a writer that escapes with backslashes.
    bool escapesWithBackslash() const;
    /// The empty lines before the first that holds something.
    int leadingEmptyLines() const { return m_leadingEmptyLines; }
    /// The fields of that first line, each in its place, without quotes and surrounding blanks. JSON has none.
    QStringList header(ImportDialect dialect) const;

private:
    QString m_path;
    QString m_text;
    int m_leadingEmptyLines = 0;
};

/// How the user wants a file read.
struct ImportOptions
{
    ImportDialect dialect = ImportDialect::csv;
    bool skipHeader = true;
    bool useHeaderColumns = true;
    bool backslashEscapes = false;
    bool replace = false;

    /// The header's names when the fields are matched by them, otherwise none.
    QStringList columns(const ImportFile &file) const;
    /// Those of them that the table doesn't have.
    QStringList missingColumns(const ImportFile &file, const TableInfo &table) const;
    /// Whether the format has no other way to write NULL than an empty field.
    bool readsEmptyTextAsNull() const;
    /// Fields that are matched by name are read as an export writes them: an empty one is NULL where the column allows
    /// that, in a text column only if `readsEmptyTextAsNull`, and "0x…" in a binary column is its bytes. Those without
    /// a name, and those of generated columns, are passed over.
    TableImport import(const ImportFile &file, const TableInfo &table) const;
};

} // namespace tovra
