#pragma once

#include <QString>

#include <optional>

/// MariaDB's information_schema writes "????" for each emoji in an expression, while SHOW CREATE keeps them.
namespace tovra::LossyText {

bool isSuspect(const QString &sql);

/// `sql` with its quoted texts as `exact` has them, where they stand in the same order. Nothing when one is missing.
std::optional<QString> restored(const QString &sql, const QString &exact);

} // namespace tovra::LossyText
