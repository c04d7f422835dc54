#include "TovraCore/Schema/DataLoss.h"

#include "TovraCore/Base/FindBy.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/ColumnType.h"
#include "TovraCore/Server/MySQLClient.h"

#include <cmath>

namespace tovra::DataLoss {

namespace {

/// Above this many rows (as the server estimates them), counting would cost a long scan.
constexpr qint64 countedRows = 500'000;

/// One thing an apply does to the rows, and how to find the rows it touches.
struct Effect
{
    QString line;
    /// True for a row that it touches, over the table before the apply; empty where it can't tell.
    QString condition = {};
    /// Or how many rows it touches, as one aggregate over that table.
    QString tally = {};
    /// What such a row does, singular and plural: "changes", "doesn't fit".
    std::pair<QString, QString> verb = {"changes", "change"};
    /// The server refuses the whole change when any row is touched.
    bool isRefused = false;
};

/// How many bytes a character takes at most.
int maxBytes(const QString &charset)
{
    static const QHash<QString, int> wide{{"utf8mb4", 4}, {"utf8mb3", 3}, {"utf8", 3},  {"ucs2", 2},
                                          {"utf16", 4},   {"utf16le", 4}, {"utf32", 4}, {"big5", 2},
                                          {"cp932", 2},   {"eucjpms", 3}, {"euckr", 2}, {"gb18030", 4},
                                          {"gb2312", 2},  {"gbk", 2},     {"sjis", 2},  {"ujis", 3}};
    return wide.value(charset, 1);
}

bool holdsAllOfUnicode(const QString &charset)
{
    return charset == "utf8mb4" || charset == "utf16" || charset == "utf16le" || charset == "utf32"
           || charset == "gb18030";
}

/// What the values of a type can be, as far as a change of type can lose any of it.
struct Holds
{
    enum class Kind { number, text, bytes, choice, set, date, datetime, timestamp, time, other };

    Kind kind = Kind::other;
    // Numbers.
    long double low = 0, high = 0;
    int fraction = 0;    ///< digits after the point; -1 for a floating-point type
    int significant = 0; ///< digits held exactly
    bool isInteger = false;
    // Texts, bytes, ENUM and SET.
    qint64 characters = 0; ///< at most
    qint64 bytes = 0;      ///< at most
    bool isFixed = false;  ///< CHAR, BINARY: padded to its length
    bool isSized = false;  ///< CHAR, VARCHAR, BINARY, VARBINARY: limited by its length rather than by bytes
    QStringList values;
    // Times.
    int fractionalSeconds = 0;
};

/// The smallest of TINY, plain, MEDIUM and LONG that holds that many bytes.
qint64 lobBytes(const QString &size, std::optional<qint64> wanted)
{
    static const QHash<QString, qint64> sizes{{"tiny", 255}, {"", 65535}, {"medium", 16777215}, {"long", 4294967295}};
    if (size.isEmpty() && wanted) {
        for (qint64 limit : {255LL, 65535LL, 16777215LL})
            if (*wanted <= limit)
                return limit;
        return 4294967295;
    }
    return sizes.value(size, 65535);
}

Holds integer(int bits, bool isUnsigned)
{
    const long double span = std::ldexp(1.0L, bits);
    return {.kind = Holds::Kind::number,
            .low = isUnsigned ? 0 : -span / 2,
            .high = (isUnsigned ? span : span / 2) - 1,
            .significant = int(std::ceil(bits * std::log10(2.0L))),
            .isInteger = true};
}

Holds holds(const ColumnType &type, const QString &charset)
{
    using enum Holds::Kind;
    static const QHash<QString, int> integerBits{
        {"tinyint", 8}, {"smallint", 16}, {"mediumint", 24}, {"int", 32}, {"bigint", 64}};
    const QString &name = type.name;
    if (integerBits.contains(name))
        return integer(integerBits[name], type.isUnsigned);
    if (name == "bit")
        return integer(int(type.length.value_or(1)), true);
    if (name == "year")
        return {.kind = number, .low = 0, .high = 2155, .significant = 4, .isInteger = true};
    if (name == "decimal") {
        const int digits = int(type.length.value_or(10)), scale = type.scale.value_or(0);
        const long double high = std::pow(10.0L, digits - scale) - std::pow(10.0L, -scale);
        return {.kind = number,
                .low = type.isUnsigned ? 0 : -high,
                .high = high,
                .fraction = scale,
                .significant = digits,
                .isInteger = scale == 0};
    }
    if (name == "float" || name == "double") {
        const bool isDouble = name == "double" || type.length.value_or(0) > 24;
        const long double high = isDouble ? 1.7976931348623157e308L : 3.402823466e38L;
        // FLOAT(M,D) and DOUBLE(M,D) round to D decimals.
        return {.kind = number,
                .low = type.isUnsigned ? 0 : -high,
                .high = high,
                .fraction = type.scale.value_or(-1),
                .significant = isDouble ? 15 : 6};
    }
    const int perCharacter = maxBytes(charset);
    if (name == "char" || name == "varchar") {
        const qint64 length = type.length.value_or(name == "char" ? 1 : 0);
        return {.kind = text,
                .characters = length,
                .bytes = length * perCharacter,
                .isFixed = name == "char",
                .isSized = true};
    }
    if (name.endsWith("text")) {
        const qint64 bytes =
            lobBytes(name.chopped(4), type.length ? std::optional(*type.length * perCharacter) : std::nullopt);
        return {.kind = text, .characters = bytes, .bytes = bytes};
    }
    if (name == "binary" || name == "varbinary") {
        const qint64 length = type.length.value_or(name == "binary" ? 1 : 0);
        return {.kind = bytes, .characters = length, .bytes = length, .isFixed = name == "binary", .isSized = true};
    }
    if (name.endsWith("blob")) {
        const qint64 size = lobBytes(name.chopped(4), type.length);
        return {.kind = bytes, .characters = size, .bytes = size};
    }
    if (name == "enum" || name == "set") {
        qint64 longest = 0, all = 0;
        for (const QString &value : type.values) {
            longest = std::max(longest, characterCount(value));
            all += characterCount(value) + (all > 0 ? 1 : 0);
        }
        const qint64 characters = name == "enum" ? longest : all;
        return {.kind = name == "enum" ? choice : set,
                .characters = characters,
                .bytes = characters * perCharacter,
                .values = type.values};
    }
    const int seconds = int(type.length.value_or(0));
    if (name == "date")
        return {.kind = date};
    if (name == "datetime")
        return {.kind = datetime, .fractionalSeconds = seconds};
    if (name == "timestamp")
        return {.kind = timestamp, .fractionalSeconds = seconds};
    if (name == "time")
        return {.kind = time, .fractionalSeconds = seconds};
    return {};
}

QString number(long double value)
{
    return QString::fromStdString(std::to_string(static_cast<long long>(std::llroundl(value))));
}

/// Compares one column's type before and after.
class TypeChange
{
public:
    TypeChange(const ColumnDef &old, const QString &oldCharset, const ColumnDef &now, const QString &charset,
               const ServerFlavor &flavor)
        : m_oldType(ColumnType::parse(old.type)), m_type(ColumnType::parse(now.type)),
          m_old(holds(m_oldType, oldCharset)), m_new(holds(m_type, charset)),
          m_column(SQL::ident(old.originalName.value_or(old.name))), m_sameCharset(oldCharset == charset),
          m_charset(charset), m_isMariaDB(flavor.isMariaDB), m_name(old.name),
          m_types("from " + old.type + " to " + now.type)
    {}

    std::vector<Effect> effects()
    {
        using enum Holds::Kind;
        if (m_oldType == m_type || (m_old.kind == number && sameNumber()))
            return {};
        if (m_old.kind == number && m_new.kind == number)
            numberChange();
        else if (isTextual(m_old.kind) && m_new.kind == text)
            textChange();
        else if ((m_old.kind == bytes || m_old.kind == text) && m_new.kind == bytes)
            bytesChange();
        else if (isTextual(m_old.kind) && (m_new.kind == choice || m_new.kind == set))
            choiceChange();
        else if (isTime(m_old.kind) && isTime(m_new.kind))
            timeChange();
        else if (m_old.kind == number && m_new.kind == text)
            narrowsUnless(m_new.characters >= m_old.significant + 3,
                          "CHAR_LENGTH(" + m_column + ") > " + QString::number(m_new.characters));
        else
            m_effects.push_back(narrowing(""));
        return std::move(m_effects);
    }

private:
    static bool isTextual(Holds::Kind kind)
    {
        return kind == Holds::Kind::text || kind == Holds::Kind::choice || kind == Holds::Kind::set;
    }
    static bool isTime(Holds::Kind kind)
    {
        using enum Holds::Kind;
        return kind == date || kind == datetime || kind == timestamp || kind == time;
    }

    /// The same numbers, in another display width or spelling.
    bool sameNumber() const
    {
        return m_new.kind == Holds::Kind::number && m_old.low == m_new.low && m_old.high == m_new.high
               && m_old.fraction == m_new.fraction && m_old.significant == m_new.significant;
    }

    Effect narrowing(const QString &condition) const
    {
        return {.line = "Narrows " + m_name + ' ' + m_types,
                .condition = condition,
                .verb = {"doesn't fit", "don't fit"},
                .isRefused = true};
    }

    void narrowsUnless(bool fits, const QString &condition)
    {
        if (!fits)
            m_effects.push_back(narrowing(condition));
    }

    void numberChange()
    {
        const QString column = m_column;
        if (m_new.fraction == -1) {
            // Binary floating point holds integers up to 2^24 or 2^53 exactly, and so many significant digits.
            const long double exact = std::ldexp(1.0L, m_new.significant > 6 ? 53 : 24);
            const bool rounds =
                m_old.isInteger ? std::max(m_old.high, -m_old.low) > exact : m_old.significant > m_new.significant;
            if (rounds) {
                m_effects.push_back(
                    {.line = "Rounds " + m_name + ' ' + m_types,
                     .condition = m_old.isInteger ? "ABS(" + column + ") > " + number(exact) : QString()});
            }
        } else if (m_old.fraction == -1 || m_new.fraction < m_old.fraction) {
            m_effects.push_back(
                {.line = "Rounds " + m_name + ' ' + m_types,
                 .condition = column + " <> ROUND(" + column + ", " + QString::number(m_new.fraction) + ')'});
        }
        // What the server compares with the bounds is the rounded value.
        const QString rounded = m_new.fraction < 0 || m_old.fraction == 0
                                    ? column
                                    : "ROUND(" + column + ", " + QString::number(m_new.fraction) + ')';
        if (m_type.name == "year" && m_oldType.name != "year") {
            // A YEAR holds 0 and 1901 to 2155, and reads 1 to 99 as years of two digits.
            m_effects.push_back(
                {.line = "Reads 1 to 99 in " + m_name + " as the years 2001 to 2069 and 1970 to 1999, " + m_types,
                 .condition = rounded + " BETWEEN 1 AND 99"});
            return m_effects.push_back(
                narrowing(rounded + " < 0 OR " + rounded + " > 2155 OR " + rounded + " BETWEEN 100 AND 1900"));
        }
        if (m_new.low <= m_old.low && m_new.high >= m_old.high)
            return;
        QStringList beyond;
        if (m_new.fraction < 0) {
            // Beyond the range of floating point: rare, and the server refuses it.
        } else if (m_new.isInteger) {
            if (m_new.high < m_old.high)
                beyond << rounded + " > " + number(m_new.high);
            if (m_new.low > m_old.low)
                beyond << rounded + " < " + number(m_new.low);
        } else {
            const QString bound = '1' + QString(int(m_type.length.value_or(10)) - m_new.fraction, u'0');
            if (m_new.high < m_old.high)
                beyond << rounded + " >= " + bound;
            if (m_new.low > m_old.low)
                beyond << (m_new.low == 0 ? column + " < 0" : rounded + " <= -" + bound);
        }
        m_effects.push_back(narrowing(beyond.join(" OR ")));
    }

    void textChange()
    {
        // Text in another character set may take more bytes.
        const qint64 bytes = m_sameCharset ? m_old.bytes : m_old.characters * maxBytes(m_charset);
        if (m_new.isSized)
            narrowsUnless(m_new.characters >= m_old.characters,
                          "CHAR_LENGTH(" + m_column + ") > " + QString::number(m_new.characters));
        else
            narrowsUnless(m_new.bytes >= bytes, "LENGTH(" + converted() + ") > " + QString::number(m_new.bytes));
        if (m_new.isFixed && !m_old.isFixed && m_old.kind == Holds::Kind::text)
            m_effects.push_back({.line = "Cuts the trailing spaces of " + m_name + ", " + m_types,
                                 .condition = m_column + " LIKE '% '"});
    }

    QString converted() const { return m_sameCharset ? m_column : "CONVERT(" + m_column + " USING " + m_charset + ')'; }

    void bytesChange()
    {
        narrowsUnless(m_new.bytes >= m_old.bytes, "LENGTH(" + m_column + ") > " + QString::number(m_new.bytes));
        if (m_new.isFixed && (!m_old.isFixed || m_old.bytes < m_new.bytes))
            m_effects.push_back({.line = "Pads " + m_name + " with zero bytes, " + m_types,
                                 .condition = "LENGTH(" + m_column + ") < " + QString::number(m_new.bytes)});
    }

    void choiceChange()
    {
        QStringList missing;
        for (const QString &value : m_old.values)
            if (!m_new.values.contains(value))
                missing << SQL::literal(value);
        if (m_old.kind == Holds::Kind::text) {
            QStringList kept;
            for (const QString &value : m_new.values)
                kept << SQL::literal(value);
            return m_effects.push_back(narrowing(
                m_new.kind == Holds::Kind::choice ? m_column + " NOT IN (" + kept.join(", ") + ')' : QString()));
        }
        if (m_old.kind == Holds::Kind::set && m_new.kind == Holds::Kind::choice)
            return m_effects.push_back(narrowing(""));
        if (missing.isEmpty())
            return;
        QStringList found;
        for (const QString &value : missing)
            found << (m_old.kind == Holds::Kind::set ? "FIND_IN_SET(" + value + ", " + m_column + ") > 0"
                                                     : m_column + " = " + value);
        m_effects.push_back(narrowing(found.join(" OR ")));
    }

    void timeChange()
    {
        using enum Holds::Kind;
        const Holds::Kind from = m_old.kind, to = m_new.kind;
        if (from == to || (from == timestamp && to == datetime) || (from == datetime && to == timestamp)) {
            if (m_new.fractionalSeconds < m_old.fractionalSeconds) {
                // MariaDB cuts them off unless sql_mode has TIME_ROUND_FRACTIONAL; MySQL rounds them.
                const QString dropped = QString::number(qint64(std::pow(10, 6 - m_new.fractionalSeconds)));
                m_effects.push_back({.line = "Rounds " + m_name + (m_isMariaDB ? " down " : " ") + m_types,
                                     .condition = "MICROSECOND(" + m_column + ") % " + dropped + " <> 0"});
            }
            if (from == datetime && to == timestamp)
                m_effects.push_back(narrowing(""));
        } else if (to == date && from != time) {
            m_effects.push_back({.line = "Keeps only the date of " + m_name + ", " + m_types,
                                 .condition = "TIME(" + m_column + ") <> '00:00:00'"});
        } else if (to == time && from != date) {
            m_effects.push_back({.line = "Keeps only the time of day of " + m_name + ", " + m_types,
                                 .condition = m_column + " IS NOT NULL"});
        } else if (from != date) {
            m_effects.push_back(narrowing(""));
        } else if (to == timestamp) {
            m_effects.push_back(narrowing(""));
        }
    }

    const ColumnType m_oldType, m_type;
    const Holds m_old, m_new;
    const QString m_column;
    const bool m_sameCharset;
    const QString m_charset;
    const bool m_isMariaDB;
    const QString m_name, m_types;
    std::vector<Effect> m_effects;
};

/// The collation of a column that holds text; empty where it is its character set's default.
QString collationOf(const ColumnDef &column, const TableDesign &table)
{
    const ColumnType type = ColumnType::parse(column.type);
    if (!type.collation.isEmpty())
        return type.collation;
    if (!column.collation.isEmpty())
        return column.collation.toLower();
    return type.charset.isEmpty() ? table.collation.toLower() : QString();
}

QString charsetOf(const ColumnDef &column, const TableDesign &table)
{
    const ColumnType type = ColumnType::parse(column.type);
    const QString collation = collationOf(column, table);
    const QString charset = !type.charset.isEmpty() ? type.charset
                            : collation.isEmpty()   ? table.charset.toLower()
                                                    : collation.section('_', 0, 0);
    // Older servers' name for it.
    return charset == "utf8" ? QString("utf8mb3") : charset;
}

std::vector<Effect> textEffects(const ColumnDef &old, const TableDesign &oldTable, const ColumnDef &now,
                                const TableDesign &table)
{
    if (!old.holdsText() || !now.holdsText())
        return {};
    const QString oldCharset = charsetOf(old, oldTable), charset = charsetOf(now, table);
    const QString oldCollation = collationOf(old, oldTable), collation = collationOf(now, table);
    const QString column = SQL::ident(old.originalName.value_or(old.name));
    if (oldCharset != charset) {
        if (holdsAllOfUnicode(charset))
            return {{.line = "Converts " + old.name + " from " + oldCharset + " to " + charset}};
        // A character that the new set lacks becomes '?' on the way there.
        const QString roundTrip = "CONVERT(CONVERT(" + column + " USING " + charset + ") USING " + oldCharset + ')';
        return {{.line = "Converts " + old.name + " from " + oldCharset + " to " + charset
                         + ", which the server refuses for a value with characters that " + charset + " lacks",
                 .condition = "CAST(" + roundTrip + " AS BINARY) <> CAST(" + column + " AS BINARY)",
                 .verb = {"holds such characters", "hold such characters"},
                 .isRefused = true}};
    }
    if (!oldCollation.isEmpty() && !collation.isEmpty() && oldCollation != collation) {
        return {{.line = "Changes the collation of " + old.name + " from " + oldCollation + " to " + collation
                         + ", and with it how the values compare and sort"}};
    }
    return {};
}

/// Two values of a unique key that differ only in letter case, accents or trailing spaces become one under a
/// collation that doesn't tell them apart, and then the server refuses the change.
std::optional<Effect> keyCollision(const IndexDef &index, const TableDesign &old, const TableDesign &design)
{
    QStringList parts, present;
    QString collation;
    for (const QString &name : index.columns) {
        const ColumnDef *now = findBy(design.columns, &ColumnDef::name, name);
        const ColumnDef *before =
            now && now->originalName ? findBy(old.columns, &ColumnDef::name, *now->originalName) : nullptr;
        if (!before)
            return std::nullopt;
        const QString column = SQL::ident(before->name);
        present << column + " IS NOT NULL";
        const QString charset = charsetOf(*now, design), wanted = collationOf(*now, design);
        if (!before->holdsText() || !now->holdsText()
            || (charset == charsetOf(*before, old) && wanted == collationOf(*before, old))) {
            parts << column;
            continue;
        }
        collation = wanted.isEmpty() ? charset : wanted;
        parts << "CONVERT(" + column + " USING " + charset + ')' + (wanted.isEmpty() ? "" : " COLLATE " + wanted);
    }
    if (collation.isEmpty())
        return std::nullopt;
    const QString key = index.kind == IndexDef::Kind::primary ? QString("primary key") : "unique key " + index.name;
    return Effect{.line = "Compares the values of the " + key + " under " + collation
                          + ", and the server refuses the change where two of them become equal",
                  .tally = "SUM(" + present.join(" AND ") + ") - COUNT(DISTINCT " + parts.join(", ") + ')',
                  .verb = {"repeats another", "repeat others"},
                  .isRefused = true};
}

std::vector<Effect> effectsOf(const TableDesign &old, const TableDesign &design)
{
    std::vector<Effect> effects;
    const auto add = [&](std::vector<Effect> more) { std::ranges::move(more, std::back_inserter(effects)); };
    for (const ColumnDef &column : old.columns) {
        const ColumnDef *kept = findBy(design.columns, &ColumnDef::originalName, column.name);
        if (!kept) {
            effects.push_back({.line = "Drops column " + column.name + " and the data in it"});
            continue;
        }
        const ColumnDef &before = column;
        add(TypeChange(before, charsetOf(before, old), *kept, charsetOf(*kept, design), design.flavor).effects());
        add(textEffects(before, old, *kept, design));
        if (losesValues(before, *kept)) {
            effects.push_back(
                {.line = kept->isGenerated()
                             ? "Replaces the data in column " + before.name + " with the values of its expression"
                             : "Empties column " + before.name + ", whose generated values aren't kept"});
        }
        if (before.nullable && !kept->nullable && kept->generated.isEmpty()) {
            effects.push_back({.line = "Makes " + before.name
                                       + " NOT NULL, which the server refuses while a row "
                                         "holds NULL there",
                               .condition = SQL::ident(before.name) + " IS NULL",
                               .verb = {"holds NULL", "hold NULL"},
                               .isRefused = true});
        }
    }
    for (const IndexDef &index : old.indexes) {
        if (index.kind != IndexDef::Kind::primary && index.kind != IndexDef::Kind::unique)
            continue;
        const IndexDef *kept = findBy(design.indexes, &IndexDef::originalName, index.name);
        if (!kept || kept->kind != index.kind || kept->columns != index.columns) {
            effects.push_back({.line = index.kind == IndexDef::Kind::primary ? QString("Drops the primary key")
                                                                             : "Drops the unique key " + index.name});
        }
    }
    for (const IndexDef &index : design.indexes) {
        if (index.kind == IndexDef::Kind::primary || index.kind == IndexDef::Kind::unique) {
            if (auto collision = keyCollision(index, old, design))
                effects.push_back(std::move(*collision));
        }
    }
    if (design.engine.compare("MEMORY", Qt::CaseInsensitive) == 0
        && old.engine.compare("MEMORY", Qt::CaseInsensitive) != 0)
        effects.push_back({.line = "Moves the rows to MEMORY, which loses them when the server restarts"});
    return effects;
}

QString countText(const Effect &effect, qint64 touched, qint64 rows)
{
    QString text = grouped(touched) + " of " + tovra::counted(rows, "row") + ' '
                   + (touched == 1 ? effect.verb.first : effect.verb.second);
    if (effect.isRefused && touched > 0)
        text += ", so the server will refuse the change";
    return text;
}

} // namespace

bool losesValues(const ColumnDef &from, const ColumnDef &to)
{
    return (to.isGenerated() && !from.isGenerated()) || (from.isVirtual() && !to.isGenerated());
}

bool narrows(const QString &from, const QString &to)
{
    const ColumnDef old{.name = "c", .type = from}, now{.name = "c", .type = to};
    return !TypeChange(old, "utf8mb4", now, "utf8mb4", {}).effects().empty();
}

QStringList of(const TableDesign &old, const TableDesign &design)
{
    QStringList lines;
    for (const Effect &effect : effectsOf(old, design))
        lines << effect.line;
    return lines;
}

QStringList counted(MySQLClient &client, const TableDesign &old, const TableDesign &design)
{
    const std::vector<Effect> effects = effectsOf(old, design);
    QStringList lines = of(old, design);
    QStringList sums;
    for (const Effect &effect : effects) {
        if (!effect.condition.isEmpty())
            sums << "COALESCE(SUM(" + effect.condition + "), 0)";
        else if (!effect.tally.isEmpty())
            sums << "COALESCE(" + effect.tally + ", 0)";
    }
    const QString table = old.originalName.value_or(old.name);
    if (sums.isEmpty())
        return lines;
    const auto estimate = client.scalar("SELECT TABLE_ROWS FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                        + SQL::literal(old.schema) + " AND TABLE_NAME = " + SQL::literal(table));
    if (!estimate || estimate->toLongLong() > countedRows)
        return lines;
    const std::vector<TextRow> rows =
        client.strings("SELECT COUNT(*), " + sums.join(", ") + " FROM " + SQL::qualified(old.schema, table));
    if (rows.empty())
        return lines;
    const TextRow &row = rows.front();
    const qint64 total = row[0].value_or("0").toLongLong();
    qsizetype column = 1;
    for (size_t i = 0; i < effects.size(); ++i) {
        if (!effects[i].condition.isEmpty() || !effects[i].tally.isEmpty())
            lines[qsizetype(i)] +=
                ": " + countText(effects[i], row[size_t(column++)].value_or("0").toLongLong(), total);
    }
    return lines;
}

} // namespace tovra::DataLoss
