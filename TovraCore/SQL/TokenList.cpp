#include "TovraCore/SQL/TokenList.h"

namespace tovra::SQL {

TokenList::TokenList(QStringView text)
{
    SQLScanner scanner(text);
    while (const auto token = scanner.next()) {
        if (!token->isTrivia())
            m_tokens.push_back(*token);
    }
}

} // namespace tovra::SQL
