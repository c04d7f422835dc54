#include "TovraCore/Schema/LossyText.h"

#include "TovraCore/SQL/Lexer.h"

#include <QRegularExpression>

namespace tovra::LossyText {

bool isSuspect(const QString &sql)
{
    return sql.contains("????");
}

std::optional<QString> restored(const QString &sql, const QString &exact)
{
    static const QRegularExpression wide(R"([\x{10000}-\x{10FFFF}])");
    const std::vector<SQLToken> originals = SQLLexer::tokens(exact);
    auto next = originals.begin();
    QString text;
    for (const SQLToken &token : SQLLexer::tokens(sql, true)) {
        if (!isSuspect(token.text)) {
            text += token.text;
            continue;
        }
        next = std::find_if(next, originals.end(), [&](const SQLToken &original) {
            return QString(original.text).replace(wide, "????") == token.text;
        });
        if (next == originals.end())
            return std::nullopt;
        text += next++->text;
    }
    return text;
}

} // namespace tovra::LossyText
