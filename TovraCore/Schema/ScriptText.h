#pragma once

#include <QStringList>

/// Generated statements as a script for the editor or the clipboard.
namespace tovra::ScriptText {

/// Each statement with its terminator, and DELIMITER lines around a routine, trigger or event.
QString join(const QStringList &statements, const QString &separator = "\n\n");
/// A "-- " line, with its line feed, that no name within the text can break out of.
QString comment(const QString &text);

} // namespace tovra::ScriptText
