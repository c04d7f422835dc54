#include "TovraCore/Catalog/ColumnDefault.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Scanner.h"

namespace tovra {

namespace {

using enum ColumnDefault::Kind;

ColumnDefault fromSQLText(const QString &sql)
{
    if (sql == u"NULL")
        return {null};
    if (sql.startsWith(u'\'') && SQLScanner(sql).next()->end() == sql.size())
        return {value, SQL::unquoted(sql)};
    return {SQL::isDecimalNumber(sql.toUtf8()) ? value : expression, sql};
}

ColumnDefault fromBareText(const QString &text, const ColumnDefault::Source &source)
{
    // MySQL escapes the quotes of an expression once more.
    if (source.extra.contains(u"DEFAULT_GENERATED", Qt::CaseInsensitive))
        return {expression, text.contains(u"\\'") ? SQL::unquoted(QString(u'\'' + text + u'\'')) : text};
    const auto is = [&](QStringView type, QStringView opening) {
        return source.columnType.startsWith(type) && text.startsWith(opening, Qt::CaseInsensitive);
    };
    const bool isUnmarkedSQL = is(u"timestamp", u"CURRENT_TIMESTAMP") || is(u"datetime", u"CURRENT_TIMESTAMP")
                               || is(u"bit", u"b'") || is(u"binary", u"0x") || is(u"varbinary", u"0x");
    return {isUnmarkedSQL ? expression : value, text};
}

} // namespace

ColumnDefault ColumnDefault::decode(const Source &source, const ServerFlavor &flavor)
{
    if (!source.columnDefault)
        return {source.nullable ? null : none};
    const bool reportsSQL = flavor.isMariaDB && flavor.version >= QVersionNumber(10, 2, 7);
    return reportsSQL ? fromSQLText(*source.columnDefault) : fromBareText(*source.columnDefault, source);
}

} // namespace tovra
