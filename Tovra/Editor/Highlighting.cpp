#include "Tovra/Editor/Highlighting.h"

#include "Tovra/Kit/Palette.h"
#include "TovraCore/Completion/CompletionEngine.h"
#include "TovraCore/Completion/Vocabulary.h"

namespace tovra {

namespace {

using Token = SQLScanner::Token;

/// Those that are seldom anyone's column.
const SQL::WordSet
    unreservedKeywords("AFTER BEGIN BOOLEAN COLUMNS DATETIME DEFINER DELIMITER DO ENUM EVENT FLUSH HANDLER "
                       "IDENTIFIED JSON MODIFY PRIVILEGES RETURNS SAVEPOINT TEMPORARY TIMESTAMP UNTIL "
                       "VARIABLES");

/// The unit of the content at the position; none past its ends.
QChar unitAt(const ScriptBuffer &buffer, qsizetype position)
{
    return position >= 0 && position < buffer.contentLength() ? buffer.contentAt(position) : QChar();
}

std::optional<QColor> wordColor(const Token &word, const ScriptBuffer &buffer)
{
    const QChar before = unitAt(buffer, word.location - 1);
    if (before == u'@' || before == u':')
        return Palette::identifier();
    if (before == u'.')
        return std::nullopt;
    if (unitAt(buffer, word.end()) == u'(' && CompletionEngine::functions().contains(word.text))
        return Palette::function();
    if (completion::isReserved(word.text) || unreservedKeywords.contains(word.text))
        return Palette::keyword();
    return std::nullopt;
}

std::optional<QColor> color(const Token &token, const ScriptBuffer &buffer)
{
    using enum SQLToken::Kind;
    switch (token.kind) {
    case word:
        return wordColor(token, buffer);
    case quotedIdent:
        return Palette::identifier();
    case string:
        return Palette::string();
    case number:
        return Palette::number();
    case comment:
        // A server runs what these hold, so they must not look like remarks.
        return token.isCodeComment() ? Palette::function() : Palette::comment();
    case symbol: {
        const bool nameFollows = SQLScanner::isWordUnit(unitAt(buffer, token.end()));
        return token.isSymbol('@') || (token.isSymbol(':') && nameFollows) ? Palette::identifier()
                                                                           : Palette::secondary();
    }
    case whitespace:
        break;
    }
    return std::nullopt;
}

void forEachToken(ScriptBuffer &buffer, TextSpan span, const auto &visit)
{
    // A scanner reads right only so far past where it stands, and a longer span goes on with another from there.
    for (qsizetype from = span.start, visited = span.start; from < span.end;) {
        SQLScanner scanner = buffer.scannerNear(from);
        const qsizetype reach = from + ScriptBuffer::windowReach;
        from = span.end;
        for (auto token = scanner.next(); token && token->location < span.end; token = scanner.next()) {
            if (token->location >= reach) {
                from = token->location;
                break;
            }
            if (token->end() > visited) {
                visit(*token);
                visited = token->end();
            }
        }
    }
}

} // namespace

std::vector<Highlighting::Run> Highlighting::runs(ScriptBuffer &buffer, TextSpan span)
{
    std::vector<Run> runs;
    forEachToken(buffer, span, [&](const Token &token) {
        if (const auto found = color(token, buffer))
            runs.push_back({{token.location, token.end()}, *found});
    });
    return runs;
}

std::vector<TextSpan> Highlighting::matchingParentheses(ScriptBuffer &buffer, qsizetype position, TextSpan span)
{
    std::vector<TextSpan> open;
    std::vector<TextSpan> pair;
    const auto touches = [position](TextSpan each) { return each.start == position || each.end == position; };
    forEachToken(buffer, span, [&](const Token &token) {
        const TextSpan here{token.location, token.end()};
        if (token.isSymbol('(')) {
            open.push_back(here);
        } else if (token.isSymbol(')') && !open.empty()) {
            if (pair.empty() && (touches(open.back()) || touches(here)))
                pair = {open.back(), here};
            open.pop_back();
        }
    });
    return pair;
}

} // namespace tovra
