#pragma once

#include <QString>

#include <vector>

namespace tovra {

/// Positions count UTF-16 code units.
struct SQLToken
{
    enum class Kind { word, quotedIdent, string, number, symbol, comment, whitespace };

    Kind kind = Kind::symbol;
    QString text; ///< as in the source, with quotes and comment markers
    qsizetype location = 0;

    qsizetype length() const { return text.size(); }
    qsizetype end() const { return location + length(); }
    bool isTrivia() const { return kind == Kind::comment || kind == Kind::whitespace; }
    /// The name without its backticks; the text itself for every other kind.
    QString identifier() const;
    /// Whether this is that keyword, in any letter case.
    bool isWord(QAnyStringView keyword) const;
    bool isSymbol(QAnyStringView symbol) const;

    bool operator==(const SQLToken &) const = default;
};

namespace SQLLexer {

/// Never fails. With trivia, the tokens cover the text without gaps.
std::vector<SQLToken> tokens(const QString &sql, bool includeTrivia = false);

} // namespace SQLLexer

} // namespace tovra
