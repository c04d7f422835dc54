#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Splitter.h"

namespace tovra {

/// What a database stores besides tables.
enum class ObjectKind { view, procedure, function, trigger, event };

/// What `enumCase(kind)` tells.
struct ObjectKindCase
{
    ObjectKind value;
    const char *raw;
    const char *label;
    const char *plural;
    const char *symbol;
    int showCreateColumn; ///< where the answer to SHOW CREATE holds the text
};

constexpr auto enumCases(ObjectKind)
{
    using enum ObjectKind;
    return std::to_array<ObjectKindCase>({
        {view, "view", "View", "Views", "eye", 1},
        {procedure, "procedure", "Procedure", "Procedures", "gearshape.2", 2},
        {function, "function", "Function", "Functions", "function", 2},
        {trigger, "trigger", "Trigger", "Triggers", "bolt", 2},
        {event, "event", "Event", "Events", "clock.arrow.circlepath", 3},
    });
}

/// Statements about views, routines, triggers and events. Pure.
namespace ObjectDDL {

QString showCreate(ObjectKind kind, const QString &schema, const QString &name);
QString drop(ObjectKind kind, const QString &schema, const QString &name);
/// The statement that a new object starts from.
QString templateSQL(ObjectKind kind, const QString &table);

/// The statements of an edited text as the server would take them, one query each: a stored program keeps the
/// semicolons of its body whether or not DELIMITER lines surround it, and a piece between DELIMITER lines is cut
/// where the server would end its first statement.
std::vector<SQL::Statement> statements(const QString &text);
/// The CREATE statement within an edited text, with its body whole whether or not DELIMITER lines surround it.
/// A text without one comes back unchanged.
QString normalize(const QString &text);
/// The name that a token in a name's place holds, without its quotes: a name in double quotes is one under
/// ANSI_QUOTES, in which the server prints the objects created under it.
QString nameIn(const SQLToken &token);
/// The name that a CREATE statement gives its object, without quotes and database.
std::optional<QString> name(const QString &createSQL);
/// What a CREATE statement makes; nothing for any other statement.
std::optional<ObjectKind> kind(const QString &createSQL);
/// CREATE OR REPLACE in place of CREATE, which MariaDB runs as one step that keeps the object's grants and leaves it
/// as it was when the new text is refused.
QString replacing(const QString &createSQL);

} // namespace ObjectDDL

} // namespace tovra
