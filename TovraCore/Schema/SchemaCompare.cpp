#include "TovraCore/Schema/SchemaCompare.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableOps.h"

#include <set>

namespace tovra {

QString SchemaChange::id() const
{
    return rawValue(kind) + ':' + name;
}

bool SchemaChange::isDestructive() const
{
    return action == Action::drop || std::ranges::any_of(details, [](const QString &line) {
               return line.startsWith("− column") || line.endsWith("(data in it is lost)");
           });
}

namespace SchemaCompare {

namespace {

using Kind = SchemaChange::Kind;
using enum SchemaChange::Action;
using Changes = std::vector<SchemaChange>;

template <class Key, class Value>
std::set<Key> allKeys(const QMap<Key, Value> &a, const QMap<Key, Value> &b)
{
    std::set<Key> keys(a.keyBegin(), a.keyEnd());
    keys.insert(b.keyBegin(), b.keyEnd());
    return keys;
}

SchemaChange removal(Kind kind, const QString &name, const QString &schema, const QString &statement)
{
    return {kind, name, drop, {"Only exists in " + schema}, {statement}};
}

std::optional<SchemaChange> tableChange(const QString &name, const SchemaSnapshot &source, const SchemaSnapshot &target)
{
    if (!source.tables.contains(name))
        return removal(Kind::table, name, target.schema, TableOps::drop(target.schema, name, false));
    TableDesign design = source.tables[name];
    design.schema = target.schema;
    design.flavor = target.flavor;
    SchemaChange change{Kind::table, name, target.tables.contains(name) ? alter : create};
    try {
        if (change.action == create) {
            change.details << counted(std::ssize(design.columns), "column") + ", "
                                  + counted(std::ssize(design.indexes), "index", "indexes") + ", "
                                  + counted(std::ssize(design.foreignKeys), "foreign key");
            change.statements << design.createSQL();
        } else {
            const TableDesign existing = target.tables[name];
            design = retarget(design, existing);
            change.details = describe(existing, design);
            change.statements = design.alterSQL(existing);
        }
    } catch (const Error &refusal) {
        change.details << refusal.message();
        return change;
    }
    return change.statements.isEmpty() ? std::nullopt : std::optional(change);
}

QString createView(const QString &schema, const QString &name, const SchemaSnapshot::View &view)
{
    const QString security = view.security == "DEFINER" ? QString() : "SQL SECURITY " + view.security + ' ';
    const QString check = view.checkOption == "NONE" ? QString() : " WITH " + view.checkOption + " CHECK OPTION";
    return "CREATE OR REPLACE " + security + "VIEW " + SQL::qualified(schema, name) + " AS " + view.definition + check;
}

/// Each text is nothing when that side lacks the object, and empty when it can't be read.
/// The definitions of one object on both sides, and what each was created under.
struct ObjectPair
{
    std::optional<QString> wanted, present;
    ObjectSettings wantedSettings, presentSettings;
    /// Whether the target's server replaces an object in one step, so that the script never drops it first.
    bool replacesInPlace = false;
    QString targetCollation;
};

/// "with PIPES_AS_CONCAT, without ANSI_QUOTES": the flags of one sql_mode that the other lacks.
QString modeDifference(const QString &wanted, const QString &present)
{
    const auto flags = [](const QString &mode) {
        const QStringList list = mode.split(',', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    };
    const auto listed = [](const QSet<QString> &set) {
        QStringList names = set.values();
        names.sort();
        return names.join(", ");
    };
    const QSet<QString> added = flags(wanted) - flags(present), dropped = flags(present) - flags(wanted);
    QStringList parts;
    if (!added.isEmpty())
        parts << "with " + listed(added);
    if (!dropped.isEmpty())
        parts << "without " + listed(dropped);
    return parts.join(", ");
}

/// A line for each setting that both sides have and that differs. The same text reads differently under another
/// sql_mode (|| joins text or ORs, "x" is a name or a string), and an event's times in another time zone.
QStringList settingChanges(const ObjectSettings &wanted, const ObjectSettings &present)
{
    QStringList lines;
    if (wanted.sqlMode && present.sqlMode && *wanted.sqlMode != *present.sqlMode)
        lines << "Runs under sql_mode " + modeDifference(*wanted.sqlMode, *present.sqlMode);
    if (wanted.timeZone && present.timeZone && *wanted.timeZone != *present.timeZone)
        lines << "Keeps time in " + *wanted.timeZone + " in place of " + *present.timeZone;
    // A text reads its literals in the connection's collation ('a' = 'A' is false under utf8mb4_bin), and its
    // character variables take the database's.
    for (const auto &[name, part] : {std::pair{"character_set_client", &ObjectSettings::characterSetClient},
                                     {"collation_connection", &ObjectSettings::collationConnection},
                                     {"database collation", &ObjectSettings::databaseCollation}}) {
        const std::optional<QString> &want = wanted.*part, &have = present.*part;
        if (want && have && want->compare(*have, Qt::CaseInsensitive) != 0)
            lines << QString("Runs under ") + name + ' ' + *want + " in place of " + *have;
    }
    return lines;
}

std::optional<SchemaChange> objectChange(ObjectKind objectKind, const QString &name, const QString &schema,
                                         const ObjectPair &pair)
{
    const auto &[wanted, present, wantedSettings, presentSettings, replacesInPlace, targetCollation] = pair;
    const Kind kind = *fromRawValue<Kind>(rawValue(objectKind));
    const QString dropSQL = ObjectDDL::drop(objectKind, schema, name);
    if (wanted == QString() || present == QString())
        return std::nullopt;
    if (!wanted)
        return removal(kind, name, schema, dropSQL);
    if (!present)
        return SchemaChange{kind, name, create, {}, {*wanted}, wantedSettings, targetCollation};
    const QStringList settings = settingChanges(wantedSettings, presentSettings);
    const bool sameText = squash(*wanted) == squash(*present);
    if (sameText && settings.isEmpty())
        return std::nullopt;
    // A script run by hand that drops the object and then meets a CREATE the server refuses leaves it gone.
    const QStringList statements = kind == Kind::view ? QStringList{*wanted}
                                   : replacesInPlace  ? QStringList{ObjectDDL::replacing(*wanted)}
                                                      : QStringList{dropSQL, *wanted};
    const QStringList details = (sameText ? QStringList() : QStringList{"Definition differs"}) + settings;
    return SchemaChange{kind, name, alter, details, statements, wantedSettings, targetCollation};
}

Changes unorderedChanges(const SchemaSnapshot &source, const SchemaSnapshot &target)
{
    Changes changes;
    const auto add = [&](std::optional<SchemaChange> change) {
        if (change)
            changes.push_back(std::move(*change));
    };
    for (const QString &name : allKeys(source.tables, target.tables))
        add(tableChange(name, source, target));
    for (const QString &name : allKeys(source.views, target.views)) {
        const auto text = [&](const SchemaSnapshot &side) -> std::optional<QString> {
            if (!side.views.contains(name))
                return std::nullopt;
            return side.views[name].definition.isEmpty() ? QString()
                                                         : createView(target.schema, name, side.views[name]);
        };
        add(objectChange(ObjectKind::view, name, target.schema,
                         {text(source), text(target), source.views.value(name).settings,
                          target.views.value(name).settings, false, target.collation}));
    }
    for (const auto &key : allKeys(source.routines, target.routines)) {
        const auto text = [&](const SchemaSnapshot &side) {
            return side.routines.contains(key) ? std::optional(side.routines[key]) : std::nullopt;
        };
        add(objectChange(key.first, key.second, target.schema,
                         {text(source), text(target), source.routineSettings.value(key),
                          target.routineSettings.value(key), target.flavor.isMariaDB, target.collation}));
    }
    return changes;
}

int rank(const SchemaChange &change)
{
    if (change.action == drop)
        return change.kind == Kind::table ? 1 : 0;
    return 2 + int(change.kind);
}

/// The ids of the views and functions that a view's statement, as the server prints it, may use.
QStringList usedBy(const SchemaChange &view)
{
    QStringList ids;
    const std::vector<SQLToken> tokens = SQLLexer::tokens(view.statements.first() + " ;");
    for (size_t at = 1; at + 1 < tokens.size(); ++at) {
        const SQLToken &before = tokens[at - 1], &after = tokens[at + 1];
        const bool opensTable =
            before.isWord("FROM") || before.isWord("JOIN") || before.isWord("STRAIGHT_JOIN") || before.isSymbol("(");
        if (after.isSymbol("("))
            ids << "function:" + tokens[at].identifier().toLower();
        else if (opensTable && !after.isSymbol("."))
            ids << "view:" + tokens[at].identifier();
    }
    return ids;
}

/// Moves the views and functions that a view uses ahead of it.
Changes withDependenciesFirst(const Changes &changes)
{
    QHash<QString, const SchemaChange *> waiting;
    const auto lookupID = [](const SchemaChange &change) {
        return change.kind == Kind::function ? change.id().toLower() : change.id();
    };
    for (const SchemaChange &change : changes)
        waiting.insert(lookupID(change), &change);

    Changes ordered;
    QSet<const SchemaChange *> placed;
    const std::function<void(const SchemaChange *)> place = [&](const SchemaChange *change) {
        if (!change || placed.contains(change))
            return;
        placed << change;
        if (change->kind == Kind::view && change->action != drop) {
            for (const QString &id : usedBy(*change))
                place(waiting.value(id));
        }
        ordered.push_back(*change);
    };
    for (const SchemaChange &change : changes)
        place(&change);
    return ordered;
}

} // namespace

Changes diff(const SchemaSnapshot &source, const SchemaSnapshot &target)
{
    Changes changes = unorderedChanges(source, target);
    std::ranges::stable_sort(changes, {},
                             [](const SchemaChange &change) { return std::pair(rank(change), change.name); });
    return withDependenciesFirst(changes);
}

QStringList script(const Changes &changes, const QString &target)
{
    if (changes.empty())
        return {};
    QStringList statements{"USE " + SQL::ident(target), "SET FOREIGN_KEY_CHECKS = 0"};
    for (const SchemaChange &change : changes)
        statements << scriptStatements(change);
    return statements << "SET FOREIGN_KEY_CHECKS = 1";
}

QStringList scriptStatements(const SchemaChange &change)
{
    if (change.statements.isEmpty())
        return {};
    // A script is sent as UTF-8, as the statements are.
    const ObjectSettings settings = ObjectSave::sendable(change.settings, change.statements.join('\n'));
    QStringList before, after;
    for (const auto &[variable, value] : {std::pair{QString("sql_mode"), settings.sqlMode},
                                          {QString("time_zone"), settings.timeZone},
                                          {QString("character_set_client"), settings.characterSetClient},
                                          {QString("collation_connection"), settings.collationConnection}}) {
        if (!value)
            continue;
        before << "SET @tovra_" + variable + " = @@SESSION." + variable + ", SESSION " + variable + " = "
                      + SQL::literal(*value);
        after.prepend("SET SESSION " + variable + " = @tovra_" + variable);
    }
    if (settings.databaseCollation && !change.targetCollation.isEmpty()
        && settings.databaseCollation->compare(change.targetCollation, Qt::CaseInsensitive) != 0) {
        before << "ALTER DATABASE COLLATE " + SQL::literal(*settings.databaseCollation);
        after.prepend("ALTER DATABASE COLLATE " + SQL::literal(change.targetCollation));
    }
    return before + change.statements + after;
}

QString squash(const QString &definition)
{
    QStringList tokens;
    const std::vector<SQLToken> all = SQLLexer::tokens(definition, true);
    const SQLToken *previous = nullptr;
    for (size_t at = 0; at < all.size(); ++at) {
        const SQLToken &token = all[at];
        if (token.kind == SQLToken::Kind::word) {
            // The names of databases and tables, and the aliases that qualify columns, may differ by letter case
            // alone, as the server's files do; keywords, columns and routines don't.
            const auto next = std::find_if(all.begin() + qsizetype(at) + 1, all.end(),
                                           [](const SQLToken &after) { return !after.isTrivia(); });
            const bool namesATable =
                (next != all.end() && next->isSymbol("."))
                || (previous
                    && (previous->isWord("FROM") || previous->isWord("JOIN") || previous->isWord("INTO")
                        || previous->isWord("UPDATE") || previous->isWord("TABLE")));
            tokens << (namesATable ? token.text : token.text.toLower());
        } else if (token.kind == SQLToken::Kind::number) {
            tokens << token.text.toLower();
        } else if (token.kind != SQLToken::Kind::whitespace) {
            tokens << token.text; // a line comment ends at its line's end, which the next token doesn't join
        }
        if (!token.isTrivia())
            previous = &token;
    }
    // A unit that no token holds outside a string or a comment, which they keep whole.
    return tokens.join(QChar(0x1F));
}

} // namespace SchemaCompare

} // namespace tovra
