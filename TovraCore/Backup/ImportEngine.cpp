#include "TovraCore/Backup/ImportEngine.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/MySQLShell/ShellRun.h"

#include <QFileInfo>
#include <QThread>

namespace tovra::ImportEngine {

namespace {

/// Judged by the first line end outside quotes.
bool endsLinesWithLineFeed(const TableImport &import)
{
    QFile file(import.file);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4 << 20) : QByteArray();
    bool quoted = false;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\\' && !import.backslashIsText)
            ++i;
        else if (head[i] == '"')
            quoted = !quoted;
        else if (!quoted && (head[i] == '\r' || head[i] == '\n'))
            return head[i] == '\n';
    }
    return head.contains('\n') && !head.contains("\r\n");
}

/// Nothing for an import that loaded every row without a warning.
std::optional<QString> problems(const ImportCounts &counts)
{
    if (counts.skipped == 0 && counts.warnings == 0)
        return std::nullopt;
    QStringList parts{grouped(counts.records - counts.skipped) + " of " + counted(counts.records, "row") + " imported"};
    if (counts.skipped > 0)
        parts << grouped(counts.skipped) + " skipped as duplicate or invalid";
    if (counts.deleted > 0)
        parts << counted(counts.deleted, "stored row") + " replaced";
    if (counts.warnings > 0)
        parts << counted(counts.warnings, "warning");
    return parts.join(", ") + '.';
}

void load(TableImport import, const ConnectionProfile &profile, RunRecord &record, const RunContext &context)
{
    if (profile.readOnly)
        throw TovraError::readOnly("importing writes to the server.");
    // These two end their lines with CR LF only, and would take such a file for one long line.
    if (import.dialect == "csv" && endsLinesWithLineFeed(import))
        import.dialect = "csv-unix";
    else if (import.dialect == "tsv" && endsLinesWithLineFeed(import))
        import.lineEnd = "\n";

    const QString script = ShellScript::importTable(import, std::clamp(QThread::idealThreadCount(), 2, 8));
    const ShellRun::Result result =
        ShellRun{script, profile, uuidText(record.id)}.run(context.stop, context.onProgress);
    if (const QFileInfo file(import.file); file.exists())
        record.bytes = file.size();
    if (!result.succeeded)
        throw TovraError::shellFailed(result.exitCode, result.errorMessage.value_or("Import failed."));
    if (result.importCounts)
        record.message = problems(*result.importCounts);
}

} // namespace

RunRecord run(const TableImport &import, const ConnectionProfile &profile, const RunContext &context)
{
    return recordRun(
        {.kind = RunRecord::Kind::import, .connectionID = profile.id, .title = title(import), .path = import.file},
        context, [&](RunRecord &record) { load(import, profile, record, context); });
}

QString title(const TableImport &import)
{
    return "Import " + QFileInfo(import.file).fileName() + " → " + import.table;
}

} // namespace tovra::ImportEngine
