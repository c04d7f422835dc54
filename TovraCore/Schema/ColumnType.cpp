#include "TovraCore/Schema/ColumnType.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/TokenList.h"
#include "TovraCore/SQL/Words.h"

#include <QHash>

namespace tovra {

namespace {

struct Synonym
{
    QString name;
    std::optional<qint64> length;
};

/// Names of one word that stand for another type.
const QHash<QString, Synonym> &synonyms()
{
    static const QHash<QString, Synonym> table{
        {"integer", {"int"}},        {"int1", {"tinyint"}},     {"int2", {"smallint"}},       {"int3", {"mediumint"}},
        {"int4", {"int"}},           {"int8", {"bigint"}},      {"middleint", {"mediumint"}}, {"bool", {"tinyint", 1}},
        {"boolean", {"tinyint", 1}}, {"dec", {"decimal"}},      {"numeric", {"decimal"}},     {"fixed", {"decimal"}},
        {"real", {"double"}},        {"float4", {"float"}},     {"float8", {"double"}},       {"character", {"char"}},
        {"nchar", {"char"}},         {"nvarchar", {"varchar"}}, {"varchar2", {"varchar"}},    {"long", {"mediumtext"}},
    };
    return table;
}

/// Words of a type's name that another word follows: "double precision", "char varying", "long varbinary".
Synonym joined(const QString &first, const QString &second)
{
    if (first == "double" && second == "precision")
        return {"double"};
    if ((first == "char" || first == "character") && second == "varying")
        return {"varchar"};
    if (first == "long" && (second == "varchar" || second == "varcharacter"))
        return {"mediumtext"};
    if (first == "long" && second == "varbinary")
        return {"mediumblob"};
    return {};
}

} // namespace

ColumnType ColumnType::parse(const QString &text)
{
    const SQL::TokenList tokens(text);
    qsizetype at = 0;
    const auto word = [&](qsizetype index) {
        return tokens[index].kind == SQLToken::Kind::word ? tokens[index].text.toString().toLower() : QString();
    };

    ColumnType type;
    // NATIONAL CHAR is CHAR in utf8.
    if (word(0) == "national") {
        type.charset = "utf8mb3";
        at = 1;
    }
    Synonym name = joined(word(at), word(at + 1));
    if (!name.name.isEmpty()) {
        at += 2;
    } else {
        name = synonyms().value(word(at), {word(at)});
        at += 1;
    }
    type.name = name.name;
    type.length = name.length;

    if (tokens[at].isSymbol('(')) {
        QList<QString> arguments;
        for (++at; at < tokens.size() && !tokens[at].isSymbol(')'); ++at) {
            const auto &token = tokens[at];
            if (token.kind == SQLToken::Kind::string)
                type.values << SQL::unquoted(token.text);
            else if (token.kind == SQLToken::Kind::number)
                arguments << token.text.toString();
        }
        ++at;
        if (!arguments.isEmpty())
            type.length = arguments[0].toLongLong();
        if (arguments.size() > 1)
            type.scale = arguments[1].toInt();
    }

    for (; at < tokens.size(); ++at) {
        const QString attribute = word(at);
        if (attribute == "unsigned")
            type.isUnsigned = true;
        else if ((attribute == "character" && SQL::isKeyword(tokens[at + 1].text, "SET")) || attribute == "charset")
            type.charset = tokens[at += attribute == "charset" ? 1 : 2].identifier().toLower();
        else if (attribute == "collate")
            type.collation = tokens[++at].identifier().toLower();
    }
    return type;
}

bool ColumnType::isWellFormed(const QString &text)
{
    SQLScanner scanner(text);
    std::vector<SQLScanner::Token> significant;
    while (const auto token = scanner.next()) {
        if (token->kind == SQLToken::Kind::comment)
            return false;
        if (!token->isTrivia())
            significant.push_back(*token);
    }
    if (scanner.open() != SQLScanner::Open::nothing)
        return false;
    const SQL::TokenList tokens(std::move(significant));
    const auto isLetter = [](QChar unit) { return (unit.unicode() | 0x20) >= 'a' && (unit.unicode() | 0x20) <= 'z'; };
    if (tokens[0].kind != SQLToken::Kind::word || !isLetter(tokens[0].text.front()))
        return false;
    // A name may take more than one word: "national char varying(10)".
    qsizetype at = 1;
    while (tokens[at].kind == SQLToken::Kind::word)
        ++at;
    if (tokens[at].isSymbol('(')) {
        do {
            const auto &argument = tokens[++at];
            const bool isValue = argument.kind == SQLToken::Kind::string && argument.text.startsWith(u'\'');
            const bool isSize = argument.kind == SQLToken::Kind::number
                                && std::ranges::all_of(argument.text, [](QChar unit) { return unit.isDigit(); });
            if (!isValue && !isSize)
                return false;
        } while (tokens[++at].isSymbol(','));
        if (!tokens[at++].isSymbol(')'))
            return false;
    }
    for (; at < tokens.size(); ++at) {
        if (!tokens[at].isName())
            return false;
    }
    return true;
}

} // namespace tovra
