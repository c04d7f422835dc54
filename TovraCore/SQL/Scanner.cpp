#include "TovraCore/SQL/Scanner.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra {

namespace {

bool isBlank(char16_t unit)
{
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r';
}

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
    return kind == Kind::comment && (text.startsWith(u"/*!") || text.startsWith(u"/*M!"));
}

std::optional<SQLScanner::Token> SQLScanner::next()
{
    if (m_position >= m_text.size())
        return std::nullopt;
    const qsizetype start = m_position;
    const Kind kind = m_open == Open::nothing ? scanToken() : scanToClose();
    return Token{kind, m_text.sliced(start, m_position - start), start};
}

void SQLScanner::seek(qsizetype position)
{
    m_position = position;
    m_open = Open::nothing;
}

char16_t SQLScanner::peek(qsizetype ahead) const
{
    return m_position + ahead < m_text.size() ? m_text[m_position + ahead].unicode() : 0;
}

SQLScanner::Kind SQLScanner::scanToken()
{
    const char16_t first = peek();
    ++m_position;
    if (isBlank(first)) {
        while (isBlank(peek()))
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
        return scanToClose();
    }
    // Two dashes start a comment only before white space or a control character: 1--1 is 2.
    if (first == '#' || (first == '-' && peek() == '-' && (peek(1) <= ' ' || peek(1) == 0x7F))) {
        const qsizetype lineEnd = m_text.indexOf(u'\n', m_position);
        m_position = lineEnd < 0 ? m_text.size() : lineEnd;
        return Kind::comment;
    }
    if (first == '/' && peek() == '*') {
        ++m_position;
        m_open = Open::blockComment;
        return scanToClose();
    }
    return Kind::symbol;
}

SQLScanner::Kind SQLScanner::scanToClose()
{
    if (m_open == Open::blockComment) {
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
    while (m_open != Open::nothing && m_position < m_text.size()) {
        const char16_t unit = m_text[m_position++].unicode();
        if ((unit == '\\' && escapes) || (unit == quote && peek() == quote))
            m_position = std::min(m_position + 1, m_text.size());
        else if (unit == quote)
            m_open = Open::nothing;
    }
    return quote == '`' ? Kind::quotedIdent : Kind::string;
}

} // namespace tovra
