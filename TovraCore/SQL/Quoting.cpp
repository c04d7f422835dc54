#include "TovraCore/SQL/Quoting.h"

#include "TovraCore/SQL/Scanner.h"

namespace tovra::SQL {

namespace {

const char *escapeOf(char byte)
{
    switch (byte) {
    case '\'':
        return "''";
    case '\\':
        return "\\\\";
    case '\0':
        return "\\0";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\x1A':
        return "\\Z";
    default:
        return nullptr;
    }
}

/// What a backslash and this character stand for.
QChar unescaped(QChar unit)
{
    const qsizetype index = QStringView(u"0bnrtZ").indexOf(unit);
    return index < 0 ? unit : QChar(u"\0\b\n\r\t\x1A"[index]);
}

void appendString(QByteArray &sql, QByteArrayView bytes)
{
    sql += '\'';
    qsizetype copied = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (const char *escape = escapeOf(bytes[i])) {
            sql.append(bytes.data() + copied, i - copied).append(escape, 2);
            copied = i + 1;
        }
    }
    sql.append(bytes.data() + copied, bytes.size() - copied).append('\'');
}

void appendHex(QByteArray &sql, QByteArrayView bytes)
{
    sql += "X'";
    const qsizetype start = sql.size();
    sql.resize(start + 2 * bytes.size());
    char *digit = sql.data() + start;
    for (const uchar byte : bytes) {
        *digit++ = "0123456789ABCDEF"[byte >> 4];
        *digit++ = "0123456789ABCDEF"[byte & 15];
    }
    sql += '\'';
}

void appendBits(QByteArray &sql, QByteArrayView bytes)
{
    QByteArray bits;
    for (const uchar byte : bytes)
        bits += QByteArray::number(byte, 2).rightJustified(8, '0');
    const qsizetype first = bits.indexOf('1');
    sql += "b'" + (first < 0 ? QByteArray("0") : bits.sliced(first)) + '\'';
}

} // namespace

QString literal(const std::optional<QString> &text)
{
    return literal(Cell::fromText(text));
}

QString literal(CellView bytes, ValueType type)
{
    QByteArray sql;
    appendLiteral(sql, bytes, type);
    return QString::fromUtf8(sql);
}

QString literal(const Cell &cell)
{
    return literal(cell.view(), cell.type);
}

void appendLiteral(QByteArray &sql, CellView bytes, ValueType type)
{
    if (!bytes)
        sql += "NULL";
    else if ((type == ValueType::number || type == ValueType::real) && isDecimalNumber(*bytes))
        sql.append(*bytes);
    else if (type == ValueType::bit)
        appendBits(sql, *bytes);
    else if (type == ValueType::binary || type == ValueType::geometry || !bytes->isValidUtf8())
        appendHex(sql, *bytes);
    else
        appendString(sql, *bytes);
}

QByteArray withoutBackslashEscapes(QByteArrayView sql)
{
    if (!sql.contains('\\'))
        return sql.toByteArray();
    // Latin-1 carries every byte through unchanged, and all of SQL's punctuation is ASCII.
    const QString text = QString::fromLatin1(sql);
    QByteArray rewritten;
    rewritten.reserve(sql.size());
    SQLScanner scanner(text);
    while (const auto token = scanner.next()) {
        const bool isString = token->kind == SQLToken::Kind::string && scanner.open() == SQLScanner::Open::nothing;
        if (isString && token->text.contains(u'\\')) {
            const QString quote = token->text.first(1).toString();
            rewritten += (quote + unquoted(token->text).replace(quote, quote + quote) + quote).toLatin1();
        } else {
            rewritten.append(sql.sliced(token->location, token->text.size()));
        }
    }
    return rewritten;
}

QString unquoted(QStringView quoted, bool backslashEscapes)
{
    if (quoted.isEmpty() || !QStringView(u"'\"`").contains(quoted[0]))
        return quoted.toString();
    const QChar quote = quoted[0];
    QString value;
    value.reserve(quoted.size());
    for (qsizetype i = 1; i < quoted.size(); ++i) {
        const bool hasNext = i + 1 < quoted.size();
        if (quoted[i] == u'\\' && hasNext && backslashEscapes && quote != u'`') {
            const QChar escaped = quoted[++i];
            if (escaped == u'%' || escaped == u'_')
                value += u'\\';
            value += unescaped(escaped);
        } else if (quoted[i] != quote || (hasNext && quoted[++i] == quote)) {
            value += quoted[i];
        } else {
            break;
        }
    }
    return value;
}

bool isDecimalNumber(QByteArrayView text)
{
    qsizetype position = 0;
    const auto skip = [&](char one, char other) {
        const bool found = position < text.size() && (text[position] == one || text[position] == other);
        position += found;
        return found;
    };
    const auto digits = [&] {
        const qsizetype start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
            ++position;
        return position - start;
    };
    skip('+', '-');
    qsizetype mantissa = digits();
    if (skip('.', '.'))
        mantissa += digits();
    if (skip('e', 'E')) {
        skip('+', '-');
        if (digits() == 0)
            return false;
    }
    return mantissa > 0 && position == text.size();
}

QString ident(const QString &name)
{
    return u'`' + QString(name).replace(u'`', "``") + u'`';
}

QString identList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << ident(name);
    return quoted.join(", ");
}

QString qualified(const QString &schema, const QString &name)
{
    return schema.isEmpty() ? ident(name) : ident(schema) + u'.' + ident(name);
}

QString isName(const QString &column, const QString &name, bool foldsCase)
{
    // The first comparison is the one by which the server finds the rows without reading them all.
    const QString value = literal(name);
    const QString same = column + " = " + value;
    return foldsCase ? same : same + " AND CAST(" + column + " AS BINARY) = CAST(" + value + " AS BINARY)";
}

} // namespace tovra::SQL
