#include "TovraCore/SQL/Scanner.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra {

namespace {

bool isDigit(char16_t unit)
{
    return unit >= '0' && unit <= '9';
}

} // namespace

QString SQLScanner::Token::identifier() const
{
    return kind == Kind::quotedIdent ? SQL::unquoted(text) : text.toString();
}

bool SQLScanner::Token::isCodeComment() const
{
    if (kind != Kind::comment)
        return false;
    return continues == Open::nothing ? text.startsWith(u"/*!") || text.startsWith(u"/*M!")
                                      : continues == Open::codeComment;
}

std::optional<SQLScanner::Token> SQLScanner::next()
{
    if (m_position >= m_text.size())
        return std::nullopt;
    const qsizetype start = m_position;
    const qsizetype limit = m_longestToken > 0 ? start + m_longestToken : m_text.size();
    const Open continues = m_open;
    const Kind kind = m_open == Open::nothing ? scanToken(limit) : scanToClose(limit);
    return Token{kind, m_text.sliced(start, m_position - start), start, continues};
}

void SQLScanner::seek(qsizetype position, Open open)
{
    m_position = position;
    m_open = open;
}

char16_t SQLScanner::peek(qsizetype ahead) const
{
    return m_position + ahead < m_text.size() ? m_text[m_position + ahead].unicode() : 0;
}

SQLScanner::Kind SQLScanner::scanToken(qsizetype limit)
{
    const char16_t first = peek();
    ++m_position;
    if (isWhitespace(first)) {
        const qsizetype end = std::min(limit, m_text.size());
        while (m_position < end && isWhitespace(m_text[m_position].unicode()))
            ++m_position;
        return Kind::whitespace;
    }
    if (isWordUnit(first)) {
        const bool isNumber = isDigit(first);
        while (isWordUnit(peek()) || (isNumber && peek() == '.'))
            ++m_position;
        return isNumber ? Kind::number : Kind::word;
    }
    if (first == '\'' || first == '"' || first == '`') {
        m_open = first == '`' ? Open::backtick : first == '"' ? Open::doubleQuote : Open::singleQuote;
        return scanToClose(limit);
    }
    // Two dashes start a comment only before white space or a control character: 1--1 is 2.
    if (first == '#' || (first == '-' && peek() == '-' && (peek(1) <= ' ' || peek(1) == 0x7F))) {
        m_open = Open::lineComment;
        return scanToClose(limit);
    }
    if (first == '/' && peek() == '*') {
        ++m_position;
        // A stretch of a comment that a server runs starts with what tells.
        const qsizetype mark = peek() == '!' ? 1 : peek() == 'M' && peek(1) == '!' ? 2 : 0;
        m_position += mark;
        m_open = mark > 0 ? Open::codeComment : Open::blockComment;
        return scanToClose(limit);
    }
    return Kind::symbol;
}

SQLScanner::Kind SQLScanner::scanToClose(qsizetype limit)
{
    if (m_open == Open::lineComment) {
        // The line end is looked for up to the limit, and at it, so that no stretch is left empty before it.
        const qsizetype end = std::min(std::max(limit, m_position), m_text.size());
        const qsizetype lineEnd =
            m_text.sliced(m_position, std::min(end + 1, m_text.size()) - m_position).indexOf(u'\n');
        m_position = lineEnd < 0 ? end : m_position + lineEnd;
        if (lineEnd >= 0 || end == m_text.size())
            m_open = Open::nothing;
        return Kind::comment;
    }
    if (m_open == Open::blockComment || m_open == Open::codeComment) {
        if (const qsizetype end = std::max(limit, m_position); end < m_text.size()) {
            // The close is looked for up to the limit, and one that starts there too.
            const qsizetype close = m_text.sliced(m_position, end + 1 - m_position).indexOf(u"*/");
            m_position = close < 0 ? end : m_position + close + 2;
            m_open = close < 0 ? m_open : Open::nothing;
            return Kind::comment;
        }
        // Code comments are scanned again from inside, where the same close is found.
        if (m_closeSearchedFrom < 0 || m_position < m_closeSearchedFrom || (m_close >= 0 && m_position > m_close)) {
            m_closeSearchedFrom = m_position;
            m_close = m_text.indexOf(u"*/", m_position);
        }
        const qsizetype close = m_close;
        if (close < 0)
            m_position = m_text.size();
        else
            seek(close + 2);
        return Kind::comment;
    }
    const char16_t quote = m_open == Open::backtick ? '`' : m_open == Open::doubleQuote ? '"' : '\'';
    const bool escapes =
        quote == '\'' ? m_escapes != Escapes::nowhere : quote == '"' && m_escapes == Escapes::inStrings;
    while (m_open != Open::nothing && m_position < std::min(limit, m_text.size())) {
        const char16_t unit = m_text[m_position++].unicode();
        if ((unit == '\\' && escapes) || (unit == quote && peek() == quote))
            m_position = std::min(m_position + 1, m_text.size());
        else if (unit == quote)
            m_open = Open::nothing;
    }
    return quote == '`' ? Kind::quotedIdent : Kind::string;
}

} // namespace tovra
