#pragma once

#include "TovraCore/Schema/ObjectKind.h"
#include "TovraCore/Server/QueryResult.h"

namespace tovra {

class MySQLClient;

/// What the server reads an object's text in, besides the text itself: its creation context. None where the kind
/// records no such thing.
struct ObjectSettings
{
    std::optional<QString> sqlMode;  ///< a view has none
    std::optional<QString> timeZone; ///< an event's, in which its schedule is read
    std::optional<QString> characterSetClient;
    /// What its string literals compare under: 'a' = 'A' is false under utf8mb4_bin.
    std::optional<QString> collationConnection;
    /// The database's at creation, which its character variables and parameters take; a view has none.
    std::optional<QString> databaseCollation;

    bool operator==(const ObjectSettings &) const = default;
};

/// An object as the server described it: enough to create it again as it was.
struct ObjectDefinition
{
    QString sql; ///< the CREATE statement; empty when the account may not read the body
    ObjectSettings settings;

    bool operator==(const ObjectDefinition &) const = default;
};

/// One save of an edited view, routine, trigger or event.
struct ObjectSaveRequest
{
    ObjectKind kind = ObjectKind::view;
    QString schema;
    std::optional<QString> name;              ///< its name on the server; none for one not created yet
    std::optional<ObjectDefinition> original; ///< the definition that was read; required with a name
    QString text;                             ///< as edited
    ObjectSettings settings;                  ///< what the text is read in; the original's where one is missing

    bool operator==(const ObjectSaveRequest &) const = default;
};

struct ObjectSaveResult
{
    QString name;         ///< what the object is called now
    QStringList warnings; ///< what went wrong after the object itself was saved

    bool operator==(const ObjectSaveResult &) const = default;
};

/// Reading and saving objects. Every save of an object's definition goes through `save`.
namespace ObjectSave {

/// Nothing when there is no such object. Blocks; throws the client's errors.
std::optional<ObjectDefinition> read(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &name);
/// The definition in an answer to `ObjectDDL::showCreate`. Pure.
ObjectDefinition definitionIn(ObjectKind kind, const TextRow &row);

/// The settings to send the statement under. Statements go out as UTF-8, so another character_set_client is kept
/// only where the text reads the same in it: where it is ASCII, or for utf8mb3 where it has no character beyond
/// the Basic Multilingual Plane.
ObjectSettings sendable(ObjectSettings settings, const QString &statement);

/// Whether the name has the form of a scratch object that a save tries a text under.
bool isScratchName(const QString &name);
/// Drops the scratch objects that a save cut off before it could drop them left in the database, and says which.
/// Blocks; throws.
QStringList removeLeftovers(MySQLClient &client, const QString &schema);

/// The one statement that a save runs, cut from the text. Throws Error, before anything is sent, unless the text
/// holds exactly one CREATE of the request's kind, in its database, with no statement after it, and an object with a
/// name has a definition to fall back on. Pure.
QString statementToSave(const ObjectSaveRequest &request);

/// Creates or replaces the object, as one piece of work: nothing else may use the client meanwhile. An existing object
/// must still have the definition that was read, or nothing is done. Nothing is done either while a transaction is
/// open, which the statements would commit.
///
/// First it removes the scratch objects that an earlier save left behind, and says so. A routine or event is then
/// created under a scratch name (an event disabled), so that a text or definer that the server refuses changes
/// nothing. A renamed object is created under its new name, an event disabled until the old one is gone, and given
/// the old one's grants before the old one is dropped. Where the server can replace in place it does, keeping the
/// grants that other accounts hold; otherwise the object is dropped and created again, its grants given back and a
/// trigger put back in its place in the firing order. When the creation fails after the drop, the original
/// definition runs again, under its own settings, and the error says whether that worked. When the connection is
/// lost, a second connection reads the object back and the error says which definition the server holds.
///
/// Creates under the request's settings, else the object's own: sql_mode, time zone, character_set_client,
/// collation_connection and, for that one statement, the database's collation. Leaves the session and the database as
/// it found them. The statements that change the object are logged as actions. Blocks; throws.
ObjectSaveResult save(MySQLClient &client, const ObjectSaveRequest &request);

} // namespace ObjectSave

} // namespace tovra
