#pragma once

#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/Completion/Completion.h"
#include "TovraCore/SQL/TokenList.h"

#include <map>

/// Reads a statement that may be half written. Nothing here fails: what doesn't parse gives fewer results.
namespace tovra::completion {

/// A table that the statement names.
struct TableRef
{
    std::optional<QString> schema;
    QString name;
    std::optional<QString> alias;

    /// What the rest of the statement calls it.
    const QString &referenceName() const { return alias ? *alias : name; }
    bool operator==(const TableRef &) const = default;
};

/// A reference and the table that it means.
struct ResolvedRef
{
    QString name; ///< see `TableRef::referenceName`
    const TableInfo *table = nullptr;
};

struct SelectItem
{
    QString expression;
    std::optional<QString> alias;
    bool aggregate = false;

    bool operator==(const SelectItem &) const = default;
};

/// What is expected after these tokens.
CompletionContext context(const SQL::TokenList &previous);

/// The innermost clause that is open after these tokens, such as "WHERE" or "GROUP BY"; empty when there is none.
QString clause(const SQL::TokenList &previous);

std::vector<TableRef> tableRefs(const SQL::TokenList &statement);

/// The common table expressions of a WITH statement, under their names in lower case.
std::map<QString, TableInfo> cteTables(const SQL::TokenList &statement);

/// The items of the first select list.
std::vector<SelectItem> selectItems(const SQL::TokenList &statement);

} // namespace tovra::completion
