#pragma once

#include "TovraCore/Schema/SchemaSnapshot.h"

namespace tovra {

/// One difference between two databases.
struct SchemaChange
{
    enum class Kind { table, view, procedure, function, trigger, event };
    enum class Action { create, alter, drop };

    Kind kind = Kind::table;
    QString name;
    Action action = Action::create;
    QStringList details;
    /// What makes the target match. Empty when that can't be written, and then the last detail says why.
    QStringList statements;
    /// What a view, routine, trigger or event is created under: the source's, in which its text was written.
    ObjectSettings settings;
    /// The target database's collation, put back after an object created under another.
    QString targetCollation;

    /// "table:orders"
    QString id() const;
    /// Whether it drops an object or a column.
    bool isDestructive() const;

    bool operator==(const SchemaChange &) const = default;
};

constexpr auto enumCases(SchemaChange::Kind)
{
    using enum SchemaChange::Kind;
    return std::to_array<EnumCase<SchemaChange::Kind>>({
        {table, "table", "Table"},
        {view, "view", "View"},
        {procedure, "procedure", "Procedure"},
        {function, "function", "Function"},
        {trigger, "trigger", "Trigger"},
        {event, "event", "Event"},
    });
}

constexpr auto enumCases(SchemaChange::Action)
{
    using enum SchemaChange::Action;
    return std::to_array<EnumCase<SchemaChange::Action>>({{create, "create"}, {alter, "alter"}, {drop, "drop"}});
}

/// Pure.
namespace SchemaCompare {

/// What would make `target` look like `source`, in the order to run it. An object whose definition either side may
/// not read is left alone.
std::vector<SchemaChange> diff(const SchemaSnapshot &source, const SchemaSnapshot &target);
/// The statements that carry the changes out in that database. `ScriptText::join` turns them into text.
QStringList script(const std::vector<SchemaChange> &changes, const QString &target);
/// The change's statements as a script runs them: under the change's settings where it has them (the database's
/// collation changed for those statements only), and then the session's and the database's again.
QStringList scriptStatements(const SchemaChange &change);

/// `source` with its parts linked by name to those of `target`, ready for `alterSQL(target)`.
TableDesign retarget(TableDesign source, const TableDesign &target);
/// A line for each difference: "+ column email varchar(255)", "~ index by_name", "− foreign key fk".
QStringList describe(const TableDesign &from, const TableDesign &to);
/// The text as a list of its tokens, with the letter case of unquoted words (but for the tables named after FROM,
/// JOIN, INTO, UPDATE or TABLE and the names that qualify another) and the spacing between tokens left out.
/// Strings, quoted names and comments stay whole, so a comment never swallows the code after it.
QString squash(const QString &definition);

} // namespace SchemaCompare

} // namespace tovra
