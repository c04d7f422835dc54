#pragma once

#include "TovraCore/Backup/DumpInfo.h"

/// Reads the metadata that MySQL Shell writes into a dump. Blocks; safe on any thread.
namespace tovra::DumpInspector {

inline constexpr auto metadataFile = "@.json";
/// Written last.
inline constexpr auto completionFile = "@.done.json";
inline constexpr auto usersFile = "@.users.sql";
inline constexpr auto checksumsFile = "@.checksums.json";

/// Throws when the folder is no usable dump. An incomplete one is described, not refused.
DumpInfo inspect(const QString &folder);

/// Whether these bytes of the completion file say that the dump finished.
bool marksCompletion(const QByteArray &done);

/// All that the two files tell; `done` is empty when there is none. The date is the metadata's, else the one in the
/// dump's name, else `fallbackDate`.
DumpInfo parse(const QByteArray &meta, const QByteArray &done, const DumpLocation &location,
               const QDateTime &fallbackDate = {});

std::optional<QDateTime> parseShellDate(const QString &text);

/// The names that the files of each schema begin with, from the bytes of the metadata.
QStringList schemaStems(const QByteArray &meta);
/// Whether a file of the dump's folder is one of the dump's own: its global files begin with "@.", and those of a
/// schema with the schema's stem and "." or "@". Whatever else lies there is not part of its size.
bool isOwnFile(const QString &name, const QStringList &stems);

} // namespace tovra::DumpInspector
