#include "TovraCore/Analysis/ChartSuggestion.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra::ChartSuggestion {

namespace {

constexpr qsizetype typeSample = 200;
constexpr qsizetype scaleSample = 500;
constexpr size_t maxSeries = 3;

bool isNumeric(const QueryResult &result, qsizetype column)
{
    bool hasValue = false;
    for (qsizetype row = 0; row < std::min(result.rowCount(), typeSample); ++row) {
        const CellView cell = result.bytes(row, column);
        if (cell && !number(cell))
            return false;
        hasValue |= cell.has_value();
    }
    // The byte of a BIT value can happen to be a digit.
    return hasValue && result.columns[column].type != ValueType::bit;
}

double scale(const QueryResult &result, qsizetype column)
{
    double largest = 0;
    for (qsizetype row = 0; row < std::min(result.rowCount(), scaleSample); ++row)
        largest = std::max(largest, std::abs(number(result.bytes(row, column)).value_or(0)));
    return largest;
}

bool isIdentifier(const QString &name)
{
    return name.toLower() == u"id" || name.endsWith(u"_id", Qt::CaseInsensitive);
}

} // namespace

std::optional<double> number(CellView cell)
{
    bool fits = false;
    const double value = cell && SQL::isDecimalNumber(*cell) ? cell->toDouble(&fits) : 0;
    return fits ? std::optional(value) : std::nullopt;
}

std::vector<qsizetype> numericColumns(const QueryResult &result)
{
    std::vector<qsizetype> columns;
    for (qsizetype column = 0; column < result.columnCount(); ++column) {
        if (isNumeric(result, column))
            columns.push_back(column);
    }
    return columns;
}

std::optional<Axes> suggest(const QueryResult &result)
{
    std::vector<qsizetype> numeric = numericColumns(result);
    if (numeric.empty())
        return std::nullopt;
    Axes axes;
    while (std::ssize(numeric) < result.columnCount() && std::ranges::binary_search(numeric, axes.x))
        ++axes.x;
    std::erase(numeric, axes.x);

    std::optional<double> base;
    for (const qsizetype column : numeric) {
        if (isIdentifier(result.columns[column].name) || axes.y.size() == maxSeries)
            continue;
        const double size = scale(result, column);
        base = base.value_or(std::max(size, 1e-9));
        if (size / *base >= 0.1 && size / *base <= 10)
            axes.y.push_back(column);
    }
    if (!base && !numeric.empty())
        axes.y = {numeric.front()};
    return axes;
}

} // namespace tovra::ChartSuggestion
