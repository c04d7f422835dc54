#pragma once

#include "Tovra/Editor/ScriptBuffer.h"

class QTextCursor;

namespace tovra {

/// The edits that keys make to whole lines of the script, each line with all of its pieces. Each is one undo step.
namespace LineEdits {

/// Starts a line that is indented like the one it leaves, and that ends as the script's lines do.
void breakLine(ScriptBuffer &buffer, QTextCursor &cursor);

enum class Command {
    indent,        ///< the selected lines, or without a selection up to the next tab stop
    outdent,       ///< the selected lines
    toggleComment, ///< comments the selected lines out, or back in when all of them are
};

/// Whether the selection is too long for `edit` to edit line by line without holding the window: `edited` makes the
/// new text on a worker then.
bool editsOnAWorker(const QTextCursor &cursor);
/// Carries the command out in the document, the cursor's selection kept on the same text.
void edit(ScriptBuffer &buffer, QTextCursor &cursor, Command command);
/// The text with the command carried out on the lines that the selection of its offsets reaches into, as `edit`
/// does. On any thread.
QString edited(const QString &text, TextSpan selected, Command command);

} // namespace LineEdits

} // namespace tovra
