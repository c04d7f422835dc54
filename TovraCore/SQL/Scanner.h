#pragma once

#include "TovraCore/SQL/Lexer.h"

#include <optional>

namespace tovra {

/// Walks the tokens of a text without allocating. The text must outlive the scanner and its tokens.
///
/// To scan line by line, give each line's scanner the `open()` of the line before.
class SQLScanner
{
public:
    using Kind = SQLToken::Kind;

    /// What a text ended inside of. The values fit a text block's state.
    /// A line comment is open only between two of its stretches, as `setLongestToken` gives them: a line end or the
    /// end of the text closes it.
    enum class Open { nothing, singleQuote, doubleQuote, backtick, blockComment, codeComment, lineComment };

    /// Where a backslash escapes the next character: the default, with ANSI_QUOTES, with NO_BACKSLASH_ESCAPES.
    enum class Escapes { inStrings, inSingleQuotes, nowhere };

    /// What a white space token is made of.
    static constexpr bool isWhitespace(char16_t unit)
    {
        return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
    }

    struct Token
    {
        Kind kind = Kind::symbol;
        QStringView text;
        qsizetype location = 0;
        /// The quote or comment that the token goes on with, which a token before it opened; or nothing.
        Open continues = Open::nothing;

        qsizetype end() const { return location + text.size(); }
        bool isTrivia() const { return kind == Kind::comment || kind == Kind::whitespace; }
        bool isSymbol(char symbol) const { return kind == Kind::symbol && text.size() == 1 && text[0] == symbol; }
        bool isName() const { return kind == Kind::word || kind == Kind::quotedIdent; }
        /// See `SQLToken::identifier`.
        QString identifier() const;
        bool isLineComment() const
        {
            return kind == Kind::comment
                   && (continues == Open::lineComment || (continues == Open::nothing && !text.startsWith(u'/')));
        }
        /// `/*! … */` or `/*M! … */`, whose content a server may run.
        bool isCodeComment() const;
    };

    explicit SQLScanner(QStringView text, Open open = Open::nothing, Escapes escapes = Escapes::inStrings)
        : m_text(text), m_open(open), m_escapes(escapes)
    {}
    SQLScanner(QStringView text, bool backslashEscapes)
        : SQLScanner(text, Open::nothing, backslashEscapes ? Escapes::inStrings : Escapes::nowhere)
    {}

    /// The next token, trivia included; nothing at the end.
    std::optional<Token> next();
    /// Goes on from a position outside quotes and comments, or inside the one that `open` tells.
    void seek(qsizetype position, Open open = Open::nothing);
    /// Gives a quote or a comment longer than that as several tokens of its kind, each of the later ones telling
    /// what it `continues`, so that a reader may stop inside one that goes on for megabytes, and go on from where a
    /// token starts. A run of white space comes as several white space tokens too, which continue nothing: a scan
    /// may start anywhere in one. Zero, the default, gives each whole.
    void setLongestToken(qsizetype units) { m_longestToken = units; }
    /// The quote or comment that the last token left unterminated.
    Open open() const { return m_open; }

    /// Whether the unit can be part of an unquoted name. Inline, since a name or a hex value can be megabytes long.
    static bool isWordUnit(QChar unit)
    {
        const char16_t code = unit.unicode();
        return ((code | 0x20) >= 'a' && (code | 0x20) <= 'z') || (code >= '0' && code <= '9') || code == '_'
               || code == '$' || code >= 128;
    }

private:
    Kind scanToken(qsizetype limit);
    /// Reads on to the close, or up to about the limit.
    Kind scanToClose(qsizetype limit);
    char16_t peek(qsizetype ahead = 0) const;

    QStringView m_text;
    qsizetype m_position = 0;
    Open m_open;
    Escapes m_escapes;
    qsizetype m_longestToken = 0;
    /// The last search for the end of a block comment, and what it found.
    qsizetype m_closeSearchedFrom = -1;
    qsizetype m_close = -1;
};

} // namespace tovra
