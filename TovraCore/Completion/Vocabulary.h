#pragma once

#include <QStringList>

/// The words that completion offers.
namespace tovra::completion {

const QStringList &statementStartKeywords();
const QStringList &afterTableKeywords();
const QStringList &columnContextKeywords();
const QStringList &allKeywords();

/// Whether the server would refuse the word as an unquoted name, or completion would take it for a keyword.
bool isReserved(QStringView word);

/// The name as it may stand in SQL: in backticks only when it must be.
QString quote(const QString &name);

} // namespace tovra::completion
