#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/FindBy.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/DatabaseDDL.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Schema/TableDesign.h"

namespace tovra {

namespace {

QString writableDefinition(const ColumnDef &column, const ServerFlavor &flavor)
{
    const QString definition = column.definition(flavor);
    if (!column.unreadable.isEmpty() && definition.contains(column.unreadable)) {
        throw Error("Column " + column.name + " can't be written without damage: the server reports "
                    + column.unreadable + " with “?” in place of some characters. Use SQL for this change.");
    }
    return definition;
}

/// Whether the two write the same clause, told without writing it: all but what identifies them agrees.
bool sameClause(const ColumnDef &a, const ColumnDef &b)
{
    return a.name == b.name && a.type == b.type && a.nullable == b.nullable && a.defaultValue == b.defaultValue
           && a.autoIncrement == b.autoIncrement && a.onUpdate == b.onUpdate && a.comment == b.comment
           && a.generated == b.generated && a.stored == b.stored && a.collation == b.collation
           && a.attributes == b.attributes && a.check == b.check && a.unreadable == b.unreadable;
}

/// Works out the clauses that turn `old` into `design`.
class Alteration
{
public:
    Alteration(const TableDesign &old, const TableDesign &design) : m_old(old), m_new(design)
    {
        // Looked up by name rather than searched, for tables of a thousand columns. The first of a name counts.
        for (const ColumnDef &column : m_old.columns) {
            if (!m_oldColumns.contains(column.name))
                m_oldColumns.insert(column.name, &column);
        }
        for (const ColumnDef &column : m_new.columns) {
            if (!column.originalName)
                continue;
            m_keptNames.insert(*column.originalName);
            if (const ColumnDef *old = m_oldColumns.value(*column.originalName); old && isRemade(*old, column))
                m_remadeNames.insert(old->name);
        }
    }

    QStringList statements()
    {
        compareIndexes();
        compareForeignKeys();
        compareChecks();
        const QString alter = "ALTER TABLE " + SQL::qualified(m_new.schema, m_old.name);
        const QStringList clauses = m_drops + columnDrops() + columnChanges() + m_additions + optionChanges();
        QStringList list;
        // A foreign key can't be dropped and added under one name in one statement.
        if (!m_keyDrops.isEmpty())
            list << alter + ' ' + m_keyDrops.join(", ");
        if (!clauses.isEmpty())
            list << alter + "\n  " + clauses.join(",\n  ");
        return list;
    }

private:
    /// Calls `drop` for what is gone or different, and adds what is new or different.
    template <class Def>
    void compare(const std::vector<Def> &before, const std::vector<Def> &after, auto isSame, auto drop)
    {
        for (const Def &old : before) {
            const Def *kept = findBy(after, &Def::originalName, old.name);
            if (kept && isSame(*kept, old))
                continue;
            drop(old);
            if (kept)
                m_additions << "ADD " + kept->definition();
        }
        for (const Def &added : after) {
            if (!findBy(before, &Def::name, added.originalName))
                m_additions << "ADD " + added.definition();
        }
    }

    void compareIndexes()
    {
        compare(
            m_old.indexes, m_new.indexes,
            [](const IndexDef &a, const IndexDef &b) { return a.definition() == b.definition(); },
            [this](const IndexDef &index) {
                m_drops << (index.kind == IndexDef::Kind::primary ? "DROP PRIMARY KEY"
                                                                  : "DROP INDEX " + SQL::ident(index.name));
            });
    }

    void compareForeignKeys()
    {
        compare(m_old.foreignKeys, m_new.foreignKeys, std::mem_fn(&ForeignKeyDef::sameShape),
                [this](const ForeignKeyDef &key) { m_keyDrops << "DROP FOREIGN KEY " + SQL::ident(key.name); });
    }

    void compareChecks()
    {
        for (const CheckDef &check : m_old.checks) {
            if (std::ranges::count(m_new.checks, check) == 0)
                m_drops << (m_new.flavor.isMariaDB ? "DROP CONSTRAINT " : "DROP CHECK ") + SQL::ident(check.name);
        }
        for (const CheckDef &check : m_new.checks) {
            if (std::ranges::count(m_old.checks, check) == 0)
                m_additions << "ADD " + check.definition();
        }
    }

    const ColumnDef *original(const ColumnDef &column) const
    {
        return column.originalName ? m_oldColumns.value(*column.originalName) : nullptr;
    }

    bool isKept(const ColumnDef &old) const { return m_keptNames.contains(old.name); }

    static bool isRemade(const ColumnDef &old, const ColumnDef &column)
    {
        return old.isVirtual() != column.isVirtual();
    }

    QStringList columnDrops() const
    {
        QStringList clauses;
        for (const ColumnDef &old : m_old.columns) {
            if (!isKept(old) || m_remadeNames.contains(old.name))
                clauses << "DROP COLUMN " + SQL::ident(old.name);
        }
        return clauses;
    }

    QStringList columnChanges() const
    {
        QStringList clauses;
        QHash<QString, qsizetype> oldOrder;
        for (const ColumnDef &old : m_old.columns) {
            if (isKept(old) && !m_remadeNames.contains(old.name) && !oldOrder.contains(old.name))
                oldOrder.insert(old.name, oldOrder.size());
        }
        const bool restatesText = changesCharset() && !canConvertWholeTable();
        QString place = " FIRST";
        qsizetype keptSoFar = 0;
        for (const ColumnDef &column : m_new.columns) {
            if (const ColumnDef *old = original(column); old && isRemade(*old, column)) {
                clauses << "ADD COLUMN " + writableDefinition(column, m_new.flavor) + place;
            } else if (old) {
                const bool moved = oldOrder.value(old->name, -1) != keptSoFar++;
                const bool differs =
                    !sameClause(column, *old) && column.definition(m_new.flavor) != old->definition(m_new.flavor);
                if (moved || differs || (restatesText && column.holdsText() && column.collation.isEmpty())) {
                    clauses << "CHANGE COLUMN " + SQL::ident(old->name) + ' ' + writableDefinition(column, m_new.flavor)
                                   + (moved ? place : QString());
                }
            } else {
                clauses << "ADD COLUMN " + writableDefinition(column, m_new.flavor) + place;
            }
            place = " AFTER " + SQL::ident(column.name);
        }
        return clauses;
    }

    bool changesCharset() const { return m_new.charset != m_old.charset || m_new.collation != m_old.collation; }

    /// CONVERT TO also takes the columns that have a collation of their own, and converting them back afterwards
    /// wouldn't return the characters lost on the way. With such columns, the others are restated one by one.
    bool canConvertWholeTable() const
    {
        return std::ranges::none_of(m_new.columns, [this](const ColumnDef &column) {
            return !column.collation.isEmpty()
                   || (m_new.flavor.isMariaDB && typeFamily(column.type) == TypeFamily::json);
        });
    }

    QStringList optionChanges() const
    {
        QStringList clauses;
        if (m_new.engine != m_old.engine)
            clauses << "ENGINE=" + m_new.engine;
        if (m_new.comment != m_old.comment)
            clauses << "COMMENT=" + SQL::literal(m_new.comment);
        if (changesCharset()) {
            clauses << (canConvertWholeTable() ? "CONVERT TO " : "DEFAULT ")
                           + DatabaseDDL::charsetClause(m_new.charset, m_new.collation);
        }
        if (m_new.name != m_old.name)
            clauses << "RENAME TO " + SQL::qualified(m_new.schema, m_new.name);
        return clauses;
    }

    const TableDesign &m_old;
    const TableDesign &m_new;
    QHash<QString, const ColumnDef *> m_oldColumns;
    QSet<QString> m_keptNames;
    /// Of the columns dropped and added again, in one statement, which keeps their indexes.
    QSet<QString> m_remadeNames;
    QStringList m_keyDrops;
    QStringList m_drops;
    QStringList m_additions;
};

} // namespace

QString TableDesign::createSQL() const
{
    QStringList lines;
    for (const ColumnDef &column : columns)
        lines << writableDefinition(column, flavor);
    for (const IndexDef &index : indexes)
        lines << index.definition();
    for (const ForeignKeyDef &key : foreignKeys)
        lines << key.definition();
    for (const CheckDef &check : checks)
        lines << check.definition();
    const ColumnDef *start = findBy(columns, &ColumnDef::generated, "ROW START");
    if (const ColumnDef *end = findBy(columns, &ColumnDef::generated, "ROW END"); start && end)
        lines << "PERIOD FOR SYSTEM_TIME (" + SQL::identList({start->name, end->name}) + ')';
    return "CREATE TABLE " + SQL::qualified(schema, name) + " (\n  " + lines.join(",\n  ") + "\n) " + options();
}

QStringList TableDesign::alterSQL(const TableDesign &old) const
{
    return Alteration(old, *this).statements();
}

} // namespace tovra
