#include "TovraCore/Users/GrantParser.h"

#include "TovraCore/SQL/Quoting.h"

#include <QRegularExpression>

namespace tovra::GrantParser {

namespace {

bool isQuote(QChar character)
{
    return character == u'`' || character == u'\'' || character == u'"';
}

/// The text in upper case with all that is quoted or in parentheses blotted out, position for position.
QString topLevel(QString text)
{
    QChar openQuote;
    int depth = 0;
    for (QChar &character : text) {
        const bool wasInside = !openQuote.isNull() || depth != 0;
        if (!openQuote.isNull())
            openQuote = character == openQuote ? QChar() : openQuote;
        else if (isQuote(character))
            openQuote = character;
        else
            depth += (character == u'(') - (character == u')');
        const bool isInside = wasInside || !openQuote.isNull() || depth != 0;
        character = isInside ? u'#' : character.isSpace() ? u' ' : character.toUpper();
    }
    return text;
}

/// The trimmed, non-empty pieces between the separators at the top level.
QStringList split(const QString &text, QChar separator)
{
    QStringList pieces;
    qsizetype start = 0;
    for (const QString &blotted : topLevel(text).split(separator)) {
        if (const QString piece = text.mid(start, blotted.size()).trimmed(); !piece.isEmpty())
            pieces << piece;
        start += blotted.size() + 1;
    }
    return pieces;
}

QString unquote(const QString &name)
{
    if (name.size() < 2 || !isQuote(name.front()) || name.back() != name.front())
        return name;
    // Double quotes come only from ANSI_QUOTES, where they hold a name and a backslash is no escape.
    return SQL::unquoted(name, name.front() == u'\'');
}

std::optional<GrantScope> scope(const QString &text)
{
    static const QRegularExpression shape(R"(\A(?:(PROCEDURE|FUNCTION) +|TABLE +)?([^ .]+) *\. *([^ .]+)\z)");
    const auto match = shape.match(topLevel(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QString first = text.mid(match.capturedStart(2), match.capturedLength(2));
    const QString second = text.mid(match.capturedStart(3));
    if (match.hasCaptured(1))
        return GrantScope::routine(match.captured(1), unquote(first), unquote(second));
    if (first == "*")
        return second == "*" ? std::optional(GrantScope::global()) : std::nullopt;
    return second == "*" ? GrantScope::pattern(unquote(first)) : GrantScope::table(unquote(first), unquote(second));
}

std::optional<ScopeGrant> privileges(const QString &list, const QString &scopeText)
{
    const auto granted = scope(scopeText);
    if (!granted)
        return std::nullopt;

    ScopeGrant grant{*granted};
    for (const QString &item : split(list, u',')) {
        const qsizetype open = item.endsWith(u')') ? item.indexOf(u'(') : -1;
        const QString name = normalize(item.left(open));
        if (open >= 0) {
            for (const QString &column : split(item.mid(open + 1).chopped(1), u','))
                grant.columnPrivileges[name] << unquote(column);
        } else if (name == "PROXY") {
            return std::nullopt;
        } else if (name == "ALL" || name == "ALL PRIVILEGES") {
            grant.all = true;
        } else if (name != "USAGE") {
            grant.privileges << name;
        }
    }
    return grant;
}

std::vector<RoleGrant> roles(const QString &list, bool adminOption)
{
    std::vector<RoleGrant> granted;
    for (const QString &item : split(list, u',')) {
        if (const QStringList parts = split(item, u'@'); !parts.isEmpty())
            granted.push_back({{unquote(parts[0]), unquote(parts.value(1)), parts.size() < 2}, adminOption});
    }
    return granted;
}

AccountName grantee(const QString &tail)
{
    const QStringList parts = split(split(tail, u' ').value(0), u'@');
    return {unquote(parts.value(0)), unquote(parts.value(1)), parts.size() < 2};
}

} // namespace

std::optional<Line> parse(const QString &line)
{
    const QString verb = "GRANT ";
    QString text = line.trimmed();
    text.chop(text.endsWith(u';'));
    if (!text.startsWith(verb, Qt::CaseInsensitive))
        return std::nullopt;
    text.remove(0, verb.size());

    const QString words = topLevel(text);
    const qsizetype to = words.indexOf(" TO "), on = words.left(to).indexOf(" ON ");
    if (to < 0)
        return std::nullopt;

    Line parsed{.grantee = grantee(text.mid(to + 4))};
    if (on < 0)
        parsed.roles = roles(text.left(to), words.indexOf("WITH ADMIN OPTION", to) >= 0);
    else if ((parsed.privileges = privileges(text.left(on), text.left(to).mid(on + 4).trimmed())))
        parsed.privileges->grantOption = words.indexOf("WITH GRANT OPTION", to) >= 0;
    return parsed.privileges || !parsed.roles.empty() ? std::optional(parsed) : std::nullopt;
}

QString normalize(const QString &name)
{
    return name.simplified().toUpper();
}

} // namespace tovra::GrantParser
