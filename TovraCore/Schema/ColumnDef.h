#pragma once

#include "TovraCore/Catalog/ColumnDefault.h"

#include <QStringList>
#include <QUuid>

namespace tovra {

/// One column of a table design. Types and expressions are written out as they stand.
struct ColumnDef
{
    using DefaultValue = ColumnDefault;

    QUuid id = QUuid::createUuid();
    std::optional<QString> originalName; ///< on the server; nothing for a new column
    QString name;
    QString type;
    bool nullable = true;
    DefaultValue defaultValue;
    bool autoIncrement = false;
    QString onUpdate;
    QString comment;
    QString generated; ///< the expression of a generated column
    bool stored = false;
    QString collation; ///< empty when it follows the table

    // What the designer doesn't edit, and a CHANGE COLUMN would otherwise lose.
    QString attributes; ///< such as "INVISIBLE" or "SRID 4326"
    QString check;      ///< the condition of the column's own CHECK, with the column under its original name
    /// A piece of the definition that the server reported with '?' for characters, and that can't be written back.
    QString unreadable;

    /// The clause for CREATE and ALTER TABLE.
    QString definition(const ServerFlavor &flavor = {}) const;
    /// Whether its type has a character set.
    bool holdsText() const;
    /// Whether the server works its values out from an expression, rather than keeping what is written.
    bool isGenerated() const;
    /// Whether it is worked out anew on each read (VIRTUAL). The server makes a column virtual, or makes it stop
    /// being so, only by dropping it and adding it again.
    bool isVirtual() const { return isGenerated() && !stored; }

    /// What the type picker offers.
    static QStringList commonTypes();
    /// In parentheses, unless it has them or is one of the time functions that stand without.
    static QString wrapDefaultExpression(const QString &expression);

    bool operator==(const ColumnDef &) const = default;
};

} // namespace tovra
