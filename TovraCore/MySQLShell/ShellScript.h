#pragma once

#include "TovraCore/Store/BackupJob.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

/// One text file to load into an existing table.
struct TableImport
{
    QString file;
    QString schema;
    QString table;
    QString dialect; ///< MySQL Shell's name for the format, such as "csv"
    bool skipHeader = false;
    QStringList columns; ///< in the file's order, an empty name passing its field over; none is the table's own
    bool replaceDuplicates = false;
    QString lineEnd; ///< empty is the dialect's own
    int linesBeforeHeader = 0;
    bool backslashIsText = false;    ///< as opposed to the dialect's escape character
    QMap<QString, QString> decoders; ///< by name in `columns`: SQL that makes the value out of the field, %1
};

/// The JavaScript programs that MySQL Shell runs. Each makes one utility call and prints one of the two markers.
/// They hold no secret, and every value stands in them as JSON.
namespace ShellScript {

inline constexpr QLatin1StringView okMarker("TOVRA_RESULT_OK");
inline constexpr QLatin1StringView errorMarker("TOVRA_ERROR ");

/// On one line, with sorted keys.
QString json(const QJsonValue &value);

/// With `cloud`, `to` and `from` are key prefixes in its bucket; otherwise they are folders.
QString dump(const BackupScope &scope, const QString &to, const DumpOptions &options,
             const std::optional<CloudTarget> &cloud);
QString load(const QString &from, const QString &progressFile, const RestoreOptions &options,
             const std::optional<CloudTarget> &cloud);
QString importTable(const TableImport &import, int threads);

} // namespace ShellScript

} // namespace tovra
