#pragma once

class QTextCursor;

namespace tovra {

class ScriptBuffer;

/// The edits that keys make to whole lines of the script, each line with all of its pieces. Each is one undo step.
namespace LineEdits {

/// Starts a line that is indented like the one it leaves, and that ends as the script's lines do.
void breakLine(ScriptBuffer &buffer, QTextCursor &cursor);
/// Indents the selected lines or, without a selection, fills up to the next tab stop.
void indent(const ScriptBuffer &buffer, QTextCursor &cursor);
void outdent(const ScriptBuffer &buffer, QTextCursor &cursor);
/// Comments the selected lines out, or back in when all of them are.
void toggleComment(const ScriptBuffer &buffer, QTextCursor &cursor);

} // namespace LineEdits

} // namespace tovra
