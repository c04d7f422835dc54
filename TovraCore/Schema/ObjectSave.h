#pragma once

#include "TovraCore/Schema/ObjectKind.h"

namespace tovra {

class MySQLClient;

/// An object as the server described it: enough to create it again as it was.
struct ObjectDefinition
{
    QString sql;                     ///< the CREATE statement; empty when the account may not read the body
    std::optional<QString> sqlMode;  ///< what it was created under; a view has none
    std::optional<QString> timeZone; ///< an event's, which its schedule is read in

    bool operator==(const ObjectDefinition &) const = default;
};

/// What the server reads a routine's, trigger's or event's text in, besides the text itself.
struct ObjectSettings
{
    std::optional<QString> sqlMode;
    std::optional<QString> timeZone; ///< an event's, in which its schedule is read

    bool operator==(const ObjectSettings &) const = default;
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

/// The one statement that a save runs, cut from the text. Throws Error, before anything is sent, unless the text
/// holds exactly one CREATE of the request's kind, in its database, and an object with a name has a definition to
/// fall back on. Pure.
QString statementToSave(const ObjectSaveRequest &request);

/// Creates or replaces the object, as one piece of work: nothing else may use the client meanwhile. An existing object
/// must still have the definition that was read, or nothing is done. Nothing is done either while a transaction is
/// open, which the statements would commit.
///
/// A routine or event is first created under a scratch name (an event disabled), so that a text or definer that the
/// server refuses changes nothing. Where the server can replace in place it does, keeping the grants that other
/// accounts hold; otherwise the object is dropped and created again, its grants given back and a trigger put back
/// in its place in the firing order. When the creation fails after the drop, the original definition runs again,
/// under its own settings, and the error says whether that worked. Runs under the request's sql_mode and time zone,
/// else the object's own, and leaves the session's as it found them. The statements that change the
/// object are logged as actions. Blocks; throws.
ObjectSaveResult save(MySQLClient &client, const ObjectSaveRequest &request);

} // namespace ObjectSave

} // namespace tovra
