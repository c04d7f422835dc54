#pragma once

#include "TovraCore/Base/Enum.h"

namespace tovra {

enum class ExportFormat { csv, xlsx, tsv, json, markdown, sqlInsert, sqlUpdate, sqlDelete };

/// What `enumCase(format)` tells.
struct ExportFormatCase
{
    ExportFormat value;
    const char *raw;
    const char *label;
    const char *fileExtension;
    bool supportsHeader = false;
    bool isBinary = false;
    bool needsTable = false;
};

constexpr auto enumCases(ExportFormat)
{
    using enum ExportFormat;
    return std::to_array<ExportFormatCase>({
        {csv, "csv", "CSV", "csv", true},
        {xlsx, "xlsx", "Excel (.xlsx)", "xlsx", true, true},
        {tsv, "tsv", "TSV (spreadsheet paste)", "tsv", true},
        {json, "json", "JSON", "json"},
        {markdown, "markdown", "Markdown table", "md", true},
        {sqlInsert, "sqlInsert", "SQL INSERT", "sql", false, false, true},
        {sqlUpdate, "sqlUpdate", "SQL UPDATE", "sql", false, false, true},
        {sqlDelete, "sqlDelete", "SQL DELETE", "sql", false, false, true},
    });
}

} // namespace tovra
