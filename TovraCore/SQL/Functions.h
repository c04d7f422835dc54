#pragma once

#include "TovraCore/SQL/Scanner.h"

#include <span>

/// Which calls in a statement run code that the server doesn't have built in. Pure, and safe on any thread.
namespace tovra::SQL {

/// Whether MySQL 8 or MariaDB has a function of that name built in, in any letter case.
bool isBuiltInFunction(QStringView name);

/// The name of the first function that a reading (see Reading.h) calls and that is not built in, such as a stored or a
/// loadable function, which may change anything. A quoted or qualified name before a parenthesis is such a call, and so
/// is a name that the server reads as a built-in only when the parenthesis touches it (`COUNT (*)`).
std::optional<QString> firstStoredFunctionCall(std::span<const SQLScanner::Token> reading);

} // namespace tovra::SQL
