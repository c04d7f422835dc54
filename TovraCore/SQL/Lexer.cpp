#include "TovraCore/SQL/Lexer.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Scanner.h"

namespace tovra {

QString SQLToken::identifier() const
{
    return kind == Kind::quotedIdent ? SQL::unquoted(text) : text;
}

bool SQLToken::isWord(QAnyStringView keyword) const
{
    return kind == Kind::word && QAnyStringView::compare(text, keyword, Qt::CaseInsensitive) == 0;
}

bool SQLToken::isSymbol(QAnyStringView symbol) const
{
    return kind == Kind::symbol && QAnyStringView::compare(text, symbol) == 0;
}

std::vector<SQLToken> SQLLexer::tokens(const QString &sql, bool includeTrivia)
{
    std::vector<SQLToken> tokens;
    SQLScanner scanner(sql);
    while (const auto token = scanner.next()) {
        if (includeTrivia || !token->isTrivia())
            tokens.push_back({token->kind, token->text.toString(), token->location});
    }
    return tokens;
}

} // namespace tovra
