#include "Tovra/Editor/LineEdits.h"

#include "Tovra/Editor/ScriptBuffer.h"

#include <QTextBlock>
#include <QTextCursor>

namespace tovra {

namespace {

/// As the formatter indents.
constexpr int indentWidth = 2;

int indentation(const QString &line)
{
    return int(std::ranges::find_if(line, [](QChar unit) { return unit != u' ' && unit != u'\t'; }) - line.begin());
}

/// The first pieces of the lines that the selection reaches into. Empty lines are left out when there are others.
std::vector<QTextBlock> selectedLines(const ScriptBuffer &buffer, const QTextCursor &cursor)
{
    const QTextBlock first = buffer.firstPiece(cursor.document()->findBlock(cursor.selectionStart()));
    std::vector<QTextBlock> lines;
    for (QTextBlock line = first; line.isValid() && line.position() < cursor.selectionEnd();
         line = buffer.lastPiece(line).next()) {
        if (line.length() > 1 || buffer.isSoftBreak(line.position() + line.length() - 1))
            lines.push_back(line);
    }
    return lines.empty() ? std::vector{first} : lines;
}

void replaceInLine(const QTextBlock &line, int column, int length, const QString &text)
{
    QTextCursor cursor(line);
    cursor.setPosition(line.position() + column);
    cursor.setPosition(line.position() + column + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void editLines(const ScriptBuffer &buffer, QTextCursor &cursor, const std::function<void(const QTextBlock &)> &edit)
{
    cursor.beginEditBlock();
    std::ranges::for_each(selectedLines(buffer, cursor), edit);
    cursor.endEditBlock();
}

/// The length of the comment marker that the line's text starts with, or 0.
int markerLength(const QTextBlock &line)
{
    const QString text = line.text().mid(indentation(line.text()));
    return text.startsWith(u"-- ") ? 3 : text == u"--" ? 2 : 0;
}

} // namespace

void LineEdits::breakLine(ScriptBuffer &buffer, QTextCursor &cursor)
{
    const QTextBlock line = buffer.firstPiece(cursor.document()->findBlock(cursor.selectionStart()));
    const QString before = line.text().left(cursor.selectionStart() - line.position());
    // As the first line ends: a CR LF stands for two units of the text.
    const QTextBlock first = buffer.lastPiece(cursor.document()->begin());
    const qsizetype firstBreak = first.position() + first.length() - 1;
    const bool endsInPairs = first.next().isValid() && buffer.offset(firstBreak + 1) - buffer.offset(firstBreak) == 2;
    buffer.insert(cursor, (endsInPairs ? "\r\n" : "\n") + before.left(indentation(before)));
}

void LineEdits::indent(const ScriptBuffer &buffer, QTextCursor &cursor)
{
    if (!cursor.hasSelection()) {
        const qsizetype lineStart = buffer.firstPiece(cursor.block()).position();
        const qsizetype column = buffer.offset(cursor.position()) - buffer.offset(lineStart);
        return cursor.insertText(QString(indentWidth - column % indentWidth, u' '));
    }
    editLines(buffer, cursor, [](const QTextBlock &line) { replaceInLine(line, 0, 0, QString(indentWidth, u' ')); });
}

void LineEdits::outdent(const ScriptBuffer &buffer, QTextCursor &cursor)
{
    editLines(buffer, cursor, [](const QTextBlock &line) {
        const QString text = line.text();
        replaceInLine(line, 0, text.startsWith(u'\t') ? 1 : std::min(indentation(text), indentWidth), {});
    });
}

void LineEdits::toggleComment(const ScriptBuffer &buffer, QTextCursor &cursor)
{
    const std::vector<QTextBlock> lines = selectedLines(buffer, cursor);
    const bool allAreComments = std::ranges::all_of(lines, markerLength);
    int column = std::numeric_limits<int>::max();
    for (const QTextBlock &line : lines)
        column = std::min(column, indentation(line.text()));
    editLines(buffer, cursor, [&](const QTextBlock &line) {
        if (allAreComments)
            replaceInLine(line, indentation(line.text()), markerLength(line), {});
        else
            replaceInLine(line, column, 0, "-- ");
    });
}

} // namespace tovra
