#include "TovraCore/SQL/FloatText.h"

#include <charconv>
#include <cmath>

namespace tovra::FloatText {

namespace {

/// As the server stores a literal: by way of a DOUBLE, and not at all when that is out of range.
std::optional<float> stored(QByteArrayView digits)
{
    double number = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number);
    if (error != std::errc() || end != digits.end() || !(std::abs(number) <= std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(number);
}

template <class Number>
QByteArray written(Number number, std::chars_format format)
{
    std::array<char, 64> buffer;
    return {buffer.data(), std::to_chars(buffer.begin(), buffer.end(), number, format).ptr - buffer.data()};
}

} // namespace

QByteArray shortest(QByteArrayView digits)
{
    if (const auto number = stored(digits)) {
        const bool isPlain = *number == 0 || (std::abs(*number) >= 1e-6f && std::abs(*number) < 1e15f);
        const QByteArray text = written(*number, isPlain ? std::chars_format::fixed : std::chars_format::scientific);
        if (stored(text) == number)
            return text;
    }
    return digits.toByteArray();
}

QByteArray widened(QByteArrayView digits)
{
    const auto number = stored(digits);
    return number ? written(double(*number), std::chars_format::scientific) : digits.toByteArray();
}

} // namespace tovra::FloatText
