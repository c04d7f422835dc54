#pragma once

#include "tests/support/TestDatabase.h"

/// The table `hostile`, which holds every kind of value that a careless copy changes.
namespace tovra::test::HostileTable {

void create(TestDatabase &database);
/// Three rows. With `large`, one has a 9 MB blob, whose hexadecimal form is more than the server accepts at once.
void fill(TestDatabase &database, bool large = true);
/// A line per row that differs when any stored bit does.
QStringList values(TestDatabase &database);
QString checksum(TestDatabase &database);

} // namespace tovra::test::HostileTable
