#pragma once

#include <QString>

namespace tovra::bench {

constexpr qint64 orderCount = 1'000'000;

/// The script of a table of `orderCount` orders, with the common column types and the primary key `key`.
QString orders(const QString &key = "id");

} // namespace tovra::bench
