#include "TovraCore/Schema/DataLoss.h"

#include "TovraCore/Base/FindBy.h"

#include <QRegularExpression>

namespace tovra::DataLoss {

namespace {

struct TypeShape
{
    QString base;
    QList<int> sizes; ///< the numbers in parentheses
    bool isUnsigned = false;
    QString rest; ///< the values of an ENUM or SET, or anything else that follows
};

TypeShape shape(const QString &type)
{
    static const QRegularExpression pattern(R"(^\s*([a-z]+)\s*(?:\(([^)]*)\))?\s*(.*?)\s*$)",
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(type.toLower());
    TypeShape result{.base = match.captured(1)};
    QString rest = match.captured(3);
    result.isUnsigned = rest.contains("unsigned");
    rest.remove("unsigned").remove("zerofill");
    result.rest = rest.simplified();
    bool numeric = true;
    for (const QString &part : match.captured(2).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        numeric = numeric && ok;
        result.sizes << size;
    }
    if (!numeric) { // the values of an ENUM or SET
        result.rest = match.captured(2).simplified();
        result.sizes.clear();
    }
    if (result.base == "integer")
        result.base = "int";
    if (result.base == "bool" || result.base == "boolean") {
        result.base = "tinyint";
        result.sizes = {1};
    }
    return result;
}

/// The rank of a type among those of its kind that hold more and more, or nothing for a type of its own.
std::optional<std::pair<QString, int>> family(const QString &base)
{
    static const QHash<QString, std::pair<QString, int>> ranks{
        {"tinyint", {"int", 1}},     {"smallint", {"int", 2}},  {"mediumint", {"int", 3}},   {"int", {"int", 4}},
        {"bigint", {"int", 5}},      {"float", {"float", 1}},   {"double", {"float", 2}},    {"real", {"float", 2}},
        {"char", {"text", 1}},       {"varchar", {"text", 1}},  {"tinytext", {"text", 2}},   {"text", {"text", 3}},
        {"mediumtext", {"text", 4}}, {"longtext", {"text", 5}}, {"binary", {"blob", 1}},     {"varbinary", {"blob", 1}},
        {"tinyblob", {"blob", 2}},   {"blob", {"blob", 3}},     {"mediumblob", {"blob", 4}}, {"longblob", {"blob", 5}},
        {"date", {"time", 1}},       {"datetime", {"time", 2}}, {"timestamp", {"time", 2}},
    };
    const auto found = ranks.find(base);
    return found == ranks.end() ? std::nullopt : std::optional(*found);
}

/// What a text or binary type of that rank holds at most, in characters or bytes.
qint64 capacity(const TypeShape &type)
{
    static const QHash<QString, qint64> sizes{
        {"tinytext", 255}, {"text", 65535}, {"mediumtext", 16777215}, {"longtext", 4294967295},
        {"tinyblob", 255}, {"blob", 65535}, {"mediumblob", 16777215}, {"longblob", 4294967295}};
    if (const auto size = sizes.find(type.base); size != sizes.end())
        return *size;
    return type.sizes.isEmpty() ? 1 : type.sizes.front();
}

} // namespace

bool narrows(const QString &from, const QString &to)
{
    const TypeShape a = shape(from), b = shape(to);
    if (a.base == b.base) {
        if (a.isUnsigned != b.isUnsigned)
            return true; // negative numbers, or the upper half
        if (a.rest != b.rest) {
            if (a.base != "enum" && a.base != "set")
                return true;
            const QStringList kept = b.rest.split(',');
            return std::ranges::any_of(a.rest.split(','), [&](const QString &value) { return !kept.contains(value); });
        }
        if (a.base == "decimal" || a.base == "numeric") {
            const int aScale = a.sizes.value(1), bScale = b.sizes.value(1);
            return b.sizes.value(0, 10) - bScale < a.sizes.value(0, 10) - aScale || bScale < aScale;
        }
        if (family(a.base) && family(a.base)->first == "int")
            return false; // the display width
        // Fractional seconds are 0 when not given.
        const bool isTime = a.base == "datetime" || a.base == "timestamp" || a.base == "time";
        for (qsizetype i = 0; i < a.sizes.size(); ++i) {
            if (b.sizes.value(i, isTime ? 0 : a.sizes[i]) < a.sizes[i])
                return true;
        }
        return a.sizes.isEmpty() && !b.sizes.isEmpty() && a.base != "datetime" && a.base != "timestamp"
               && a.base != "time";
    }
    const auto fa = family(a.base), fb = family(b.base);
    if (!fa || !fb || fa->first != fb->first)
        return true;
    if (fa->first == "text" || fa->first == "blob")
        return capacity(b) < capacity(a);
    if (fa->first == "int" && a.isUnsigned != b.isUnsigned)
        return a.isUnsigned ? fb->second <= fa->second : true;
    if (fa->first == "time")
        return fb->second < fa->second || b.base == "timestamp";
    return fb->second < fa->second;
}

QStringList of(const TableDesign &old, const TableDesign &design)
{
    QStringList lines;
    for (const ColumnDef &column : old.columns) {
        const ColumnDef *kept = findBy(design.columns, &ColumnDef::originalName, column.name);
        if (!kept)
            lines << "Drops column " + column.name + " and the data in it";
        else if (narrows(column.type, kept->type))
            lines << "Narrows " + column.name + " from " + column.type + " to " + kept->type;
    }
    for (const IndexDef &index : old.indexes) {
        if (index.kind != IndexDef::Kind::primary && index.kind != IndexDef::Kind::unique)
            continue;
        const IndexDef *kept = findBy(design.indexes, &IndexDef::originalName, index.name);
        if (!kept || kept->kind != index.kind || kept->columns != index.columns) {
            lines << (index.kind == IndexDef::Kind::primary ? QString("Drops the primary key")
                                                            : "Drops the unique key " + index.name);
        }
    }
    if (design.engine.compare("MEMORY", Qt::CaseInsensitive) == 0
        && old.engine.compare("MEMORY", Qt::CaseInsensitive) != 0)
        lines << "Moves the rows to MEMORY, which loses them when the server restarts";
    return lines;
}

} // namespace tovra::DataLoss
