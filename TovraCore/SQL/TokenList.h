#pragma once

#include "TovraCore/SQL/Scanner.h"

namespace tovra::SQL {

/// The tokens of a text without its trivia, for code that looks around itself: an index beyond either end gives an
/// empty token that is neither a name nor a symbol. The text must outlive the list.
class TokenList
{
public:
    using Token = SQLScanner::Token;

    explicit TokenList(QStringView text);
    explicit TokenList(std::vector<Token> tokens = {}) : m_tokens(std::move(tokens)) {}

    qsizetype size() const { return std::ssize(m_tokens); }
    auto begin() const { return m_tokens.begin(); }
    auto end() const { return m_tokens.end(); }

    Token operator[](qsizetype index) const
    {
        return index >= 0 && index < size() ? m_tokens[index] : Token{SQLToken::Kind::whitespace, {}, -1};
    }
    /// The last token, or the one that many before it.
    Token last(qsizetype back = 0) const { return (*this)[size() - 1 - back]; }
    TokenList between(qsizetype from, qsizetype to) const
    {
        return TokenList(std::vector(begin() + from, begin() + to));
    }

private:
    std::vector<Token> m_tokens;
};

} // namespace tovra::SQL
