#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tovra {

/// One row of an enumeration's table. An enumeration gets the functions below by declaring, beside itself,
///
///     constexpr auto enumCases(Fruit) { return std::to_array<EnumCase<Fruit>>({{Fruit::fig, "fig", "Fig"}}); }
///
/// The rows may be of any type that has these members and more.
template <class E>
struct EnumCase
{
    E value;
    const char *raw;
    const char *label = "";
};

template <class E>
concept TabledEnum = requires(E value)
{
    enumCases(value);
};

/// The row of `value` in its table.
template <TabledEnum E>
constexpr auto enumCase(E value)
{
    const auto rows = enumCases(value);
    for (const auto &row : rows) {
        if (row.value == value)
            return row;
    }
    return rows.front();
}

/// The text that stands for `value` in files.
template <TabledEnum E>
QString rawValue(E value)
{
    return enumCase(value).raw;
}

/// The text that stands for `value` on screen.
template <TabledEnum E>
QString label(E value)
{
    return enumCase(value).label;
}

template <TabledEnum E>
std::optional<E> fromRawValue(const QString &raw)
{
    for (const auto &row : enumCases(E{})) {
        if (raw == row.raw)
            return row.value;
    }
    return std::nullopt;
}

template <TabledEnum E>
std::vector<E> allCases()
{
    std::vector<E> values;
    for (const auto &row : enumCases(E{}))
        values.push_back(row.value);
    return values;
}

} // namespace tovra
