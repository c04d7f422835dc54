#include "Tovra/Editor/LineEdits.h"

#include "Tovra/Editor/ScriptBuffer.h"
#include "Tovra/Kit/TextPieces.h"

#include <QTextBlock>
#include <QTextCursor>

namespace tovra {

namespace {

/// As the formatter indents.
constexpr int indentWidth = 2;

int indentation(QStringView line)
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

/// What a command does to one line: takes out `length` units from `column` and puts `text` there.
struct LineEdit
{
    int column = 0;
    int length = 0;
    QStringView text;

    bool changes() const { return length > 0 || !text.isEmpty(); }
};

/// The length of the comment marker that the line's text starts with, or 0.
int markerLength(QStringView line)
{
    const QStringView text = line.sliced(indentation(line));
    return text.startsWith(u"-- ") ? 3 : text == u"--" ? 2 : 0;
}

/// The edit of each line, made for the texts of all the lines that the command edits together.
std::function<LineEdit(QStringView line)> ruleFor(LineEdits::Command command, const std::vector<QStringView> &lines)
{
    using enum LineEdits::Command;
    switch (command) {
    case indent:
        return [](QStringView) { return LineEdit{.text = u"  "}; };
    case outdent:
        return [](QStringView line) {
            return LineEdit{.length = line.startsWith(u'\t') ? 1 : std::min(indentation(line), indentWidth)};
        };
    case toggleComment:
        if (std::ranges::all_of(lines, markerLength))
            return [](QStringView line) { return LineEdit{indentation(line), markerLength(line), {}}; };
        const int column = std::ranges::min(lines | std::views::transform(indentation));
        return [column](QStringView) { return LineEdit{.column = column, .text = u"-- "}; };
    }
    Q_UNREACHABLE();
}

/// Where the line that holds the offset ends: at the next unit that ends a block, or at the end.
qsizetype lineEnd(QStringView text, qsizetype offset)
{
    const char16_t *units = text.utf16();
    for (qsizetype i = offset; i < text.size(); ++i) {
        // Most units are neither, and telling that is cheap.
        if ((units[i] <= u'\r' || units[i] >= QChar::ParagraphSeparator) && endsABlock(units[i]))
            return i;
    }
    return text.size();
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

bool LineEdits::editsOnAWorker(const QTextCursor &cursor)
{
    return ScriptBuffer::goesInBySlices(cursor.selectionEnd() - cursor.selectionStart());
}

void LineEdits::edit(ScriptBuffer &buffer, QTextCursor &cursor, Command command)
{
    if (command == Command::indent && !cursor.hasSelection()) {
        const qsizetype lineStart = buffer.firstPiece(cursor.block()).position();
        const qsizetype column = buffer.offset(cursor.position()) - buffer.offset(lineStart);
        return cursor.insertText(QString(indentWidth - column % indentWidth, u' '));
    }
    const std::vector<QTextBlock> lines = selectedLines(buffer, cursor);
    std::vector<QString> texts;
    std::ranges::transform(lines, std::back_inserter(texts), &QTextBlock::text);
    const auto rule = ruleFor(command, std::vector<QStringView>(texts.begin(), texts.end()));
    cursor.beginEditBlock();
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineEdit edit = rule(texts[i]);
        QTextCursor line(lines[i]);
        line.setPosition(lines[i].position() + edit.column);
        line.setPosition(lines[i].position() + edit.column + edit.length, QTextCursor::KeepAnchor);
        line.insertText(edit.text.toString());
    }
    cursor.endEditBlock();
}

QString LineEdits::edited(const QString &text, TextSpan selected, Command command)
{
    // The lines from the one that the selection starts in, each but the first starting before its end, as
    // `selectedLines` takes them.
    qsizetype start = selected.start;
    while (start > 0 && !endsABlock(text[start - 1]))
        --start;
    std::vector<QStringView> lines;
    for (qsizetype at = start;;) {
        const qsizetype end = lineEnd(text, at);
        if (const QStringView line = QStringView(text).sliced(at, end - at); !line.isEmpty() || lines.empty())
            lines.push_back(line);
        at = end + (QStringView(text).sliced(end).startsWith(u"\r\n") ? 2 : 1);
        if (at >= selected.end || end == text.size())
            break;
    }
    if (lines.size() > 1 && lines.front().isEmpty())
        lines.erase(lines.begin());
    const auto rule = ruleFor(command, lines);
    QString result;
    result.reserve(text.size() + 3 * qsizetype(lines.size()));
    qsizetype copied = 0;
    for (const QStringView line : lines) {
        const LineEdit edit = rule(line);
        if (!edit.changes())
            continue;
        const qsizetype at = line.data() - text.data() + edit.column;
        result.append(QStringView(text).sliced(copied, at - copied)).append(edit.text);
        copied = at + edit.length;
    }
    return result.append(QStringView(text).sliced(copied));
}

} // namespace tovra
