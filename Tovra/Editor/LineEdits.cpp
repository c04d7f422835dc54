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

/// The lines that the selection reaches into. Empty ones are left out when there are others.
std::vector<QTextBlock> selectedLines(const QTextCursor &cursor)
{
    const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
    std::vector<QTextBlock> lines;
    for (QTextBlock line = first; line.isValid() && line.position() < cursor.selectionEnd(); line = line.next()) {
        if (line.length() > 1)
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

void editLines(QTextCursor &cursor, const std::function<void(const QTextBlock &)> &edit)
{
    cursor.beginEditBlock();
    std::ranges::for_each(selectedLines(cursor), edit);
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
    const QTextBlock line = cursor.document()->findBlock(cursor.selectionStart());
    const QString before = line.text().left(cursor.selectionStart() - line.position());
    const QTextBlock second = cursor.document()->begin().next();
    const bool endsInPairs = second.isValid() && buffer.offset(second.position()) > second.position();
    buffer.insert(cursor, (endsInPairs ? "\r\n" : "\n") + before.left(indentation(before)));
}

void LineEdits::indent(QTextCursor &cursor)
{
    if (!cursor.hasSelection())
        return cursor.insertText(QString(indentWidth - cursor.positionInBlock() % indentWidth, u' '));
    editLines(cursor, [](const QTextBlock &line) { replaceInLine(line, 0, 0, QString(indentWidth, u' ')); });
}

void LineEdits::outdent(QTextCursor &cursor)
{
    editLines(cursor, [](const QTextBlock &line) {
        const QString text = line.text();
        replaceInLine(line, 0, text.startsWith(u'\t') ? 1 : std::min(indentation(text), indentWidth), {});
    });
}

void LineEdits::toggleComment(QTextCursor &cursor)
{
    const std::vector<QTextBlock> lines = selectedLines(cursor);
    const bool allAreComments = std::ranges::all_of(lines, markerLength);
    int column = std::numeric_limits<int>::max();
    for (const QTextBlock &line : lines)
        column = std::min(column, indentation(line.text()));
    editLines(cursor, [&](const QTextBlock &line) {
        if (allAreComments)
            replaceInLine(line, indentation(line.text()), markerLength(line), {});
        else
            replaceInLine(line, column, 0, "-- ");
    });
}

} // namespace tovra
