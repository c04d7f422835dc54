#pragma once

#include "TovraCore/Server/QueryResult.h"

/// Proposes how to chart a result, from its first rows. Pure, and safe on any thread.
namespace tovra::ChartSuggestion {

struct Axes
{
    qsizetype x = 0;
    std::vector<qsizetype> y; ///< up to three columns of a similar scale; may be empty

    bool operator==(const Axes &) const = default;
};

/// The cell as a number; nothing for NULL and for anything but a whole decimal number.
std::optional<double> number(CellView cell);

std::vector<qsizetype> numericColumns(const QueryResult &result);

/// Nothing when no column holds numbers.
std::optional<Axes> suggest(const QueryResult &result);

} // namespace tovra::ChartSuggestion
