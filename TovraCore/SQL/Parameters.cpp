#include "TovraCore/SQL/Parameters.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Scanner.h"
#include "TovraCore/SQL/Words.h"

#include <QSet>

namespace tovra::SQLParameters {

namespace {

QStringView withoutBlanks(QStringView text)
{
    while (text.startsWith(u' ') || text.startsWith(u'\t'))
        text = text.sliced(1);
    while (text.endsWith(u' ') || text.endsWith(u'\t'))
        text.chop(1);
    return text;
}

/// Leading zeros, as in a postal code, survive only in a string.
bool goesBare(QStringView text)
{
    return SQL::isDecimalNumber(text.toUtf8()) && (!text.startsWith(u'0') || text == u'0' || text.startsWith(u"0."));
}

} // namespace

QString Value::sql(bool backslashEscapes) const
{
    const QStringView trimmed = withoutBlanks(text);
    if (mode == Mode::raw)
        return text;
    if (mode == Mode::null || (mode == Mode::automatic && SQL::isKeyword(trimmed, "NULL")))
        return "NULL";
    if (mode == Mode::automatic && goesBare(trimmed))
        return trimmed.toString();
    const QString literal = SQL::literal(text);
    return backslashEscapes ? literal : QString::fromUtf8(SQL::withoutBackslashEscapes(literal.toUtf8()));
}

std::vector<Occurrence> occurrences(const QString &sql, bool backslashEscapes)
{
    std::vector<Occurrence> found;
    SQLScanner scanner(sql, backslashEscapes);
    qsizetype colons = 0;
    while (const auto token = scanner.next()) {
        if (token->kind == SQLToken::Kind::word && colons == 1)
            found.push_back({token->text.toString(), token->location - 1, token->text.size() + 1});
        colons = token->isSymbol(':') ? colons + 1 : 0;
    }
    return found;
}

QStringList names(const QString &sql, bool backslashEscapes)
{
    QStringList names;
    QSet<QString> seen;
    for (const Occurrence &occurrence : occurrences(sql, backslashEscapes)) {
        if (const QString key = occurrence.name.toLower(); !seen.contains(key)) {
            seen.insert(key);
            names << occurrence.name;
        }
    }
    return names;
}

QString substitute(const QString &sql, const QMap<QString, Value> &values, bool backslashEscapes)
{
    QMap<QString, QString> replacements;
    for (const auto &[name, value] : values.asKeyValueRange())
        replacements[name.toLower()] = value.sql(backslashEscapes);

    QString text;
    qsizetype copied = 0;
    for (const Occurrence &occurrence : occurrences(sql, backslashEscapes)) {
        text += QStringView(sql).sliced(copied, occurrence.location - copied);
        // LIMIT:n must not become one word.
        if (!text.isEmpty() && SQLScanner::isWordUnit(text.back()))
            text += u' ';
        text += replacements.value(occurrence.name.toLower(), "NULL");
        copied = occurrence.location + occurrence.length;
    }
    return text.append(QStringView(sql).sliced(copied));
}

} // namespace tovra::SQLParameters
