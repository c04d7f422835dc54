#include "TovraCore/Base/FindBy.h"
#include "TovraCore/Schema/DataLoss.h"
#include "TovraCore/Schema/SchemaCompare.h"

namespace tovra::SchemaCompare {

namespace {

const ColumnDef *columnNamed(const TableDesign &design, const QString &name)
{
    const auto found = std::ranges::find_if(
        design.columns, [&](const ColumnDef &column) { return column.name.compare(name, Qt::CaseInsensitive) == 0; });
    return found == design.columns.end() ? nullptr : &*found;
}

template <class Def>
void link(std::vector<Def> &parts, const std::vector<Def> &existing)
{
    for (Def &part : parts)
        part.originalName = findBy(existing, &Def::name, part.name) ? std::optional(part.name) : std::nullopt;
}

QStringList describeColumns(const TableDesign &from, const TableDesign &to)
{
    QStringList lines;
    for (const ColumnDef &column : to.columns) {
        const ColumnDef *old = columnNamed(from, column.name);
        if (!old) {
            lines << "+ column " + column.name + ' ' + column.type;
        } else if (old->definition(to.flavor) != column.definition(to.flavor)) {
            const bool loses = DataLoss::losesValues(*old, column);
            lines << "~ column " + column.name + ": " + old->type + " → " + column.type
                         + (old->type == column.type ? " (attributes)" : "") + (loses ? " (data in it is lost)" : "");
        }
    }
    for (const ColumnDef &old : from.columns) {
        if (!columnNamed(to, old.name))
            lines << "− column " + old.name + " (data in it is lost)";
    }
    return lines;
}

/// `summary` is what follows the name of an added part.
template <class Def>
QStringList describeParts(const QString &noun, const std::vector<Def> &from, const std::vector<Def> &to, auto isSame,
                          auto summary)
{
    QStringList lines;
    for (const Def &part : to) {
        const Def *old = findBy(from, &Def::name, part.name);
        if (!old)
            lines << "+ " + noun + ' ' + part.name + summary(part);
        else if (!isSame(*old, part))
            lines << "~ " + noun + ' ' + part.name;
    }
    for (const Def &old : from) {
        if (!findBy(to, &Def::name, old.name))
            lines << "− " + noun + ' ' + old.name;
    }
    return lines;
}

} // namespace

TableDesign retarget(TableDesign source, const TableDesign &target)
{
    source.schema = target.schema;
    source.originalName = target.name;
    for (ColumnDef &column : source.columns) {
        const ColumnDef *existing = columnNamed(target, column.name);
        column.originalName = existing ? std::optional(existing->name) : std::nullopt;
    }
    link(source.indexes, target.indexes);
    link(source.foreignKeys, target.foreignKeys);
    return source;
}

QStringList describe(const TableDesign &from, const TableDesign &to)
{
    const auto sameDefinition = [](const auto &a, const auto &b) { return a.definition() == b.definition(); };
    QStringList lines = describeColumns(from, to);
    lines << describeParts("index", from.indexes, to.indexes, sameDefinition, [](const IndexDef &index) {
        return " (" + (index.columns + index.expressionParts.values()).join(", ") + ')';
    });
    lines << describeParts("foreign key", from.foreignKeys, to.foreignKeys, std::mem_fn(&ForeignKeyDef::sameShape),
                           [](const ForeignKeyDef &key) { return " → " + key.refTable; });
    lines << describeParts("check", from.checks, to.checks, sameDefinition, [](const CheckDef &) { return QString(); });
    if (from.engine != to.engine)
        lines << "~ engine " + from.engine + " → " + to.engine;
    if (from.charset != to.charset || from.collation != to.collation)
        lines << "~ charset " + from.charset + " → " + to.charset;
    if (from.comment != to.comment)
        lines << "~ comment";
    return lines.isEmpty() ? QStringList{"~ column order"} : lines;
}

} // namespace tovra::SchemaCompare
