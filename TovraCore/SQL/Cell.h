#pragma once

#include <QByteArray>

#include <optional>

namespace tovra {

/// What a column's bytes mean, as far as reading and writing them goes.
enum class ValueType {
    text,     ///< UTF-8: CHAR, TEXT, ENUM, SET, JSON
    number,   ///< exact digits: integers, DECIMAL, YEAR
    real,     ///< FLOAT and DOUBLE
    temporal, ///< dates and times
    binary,   ///< BINARY, VARBINARY, BLOB
    bit,
    geometry,
};

/// A value's exact bytes as the server sends them; nothing for NULL. The view belongs to whoever gave it out.
using CellView = std::optional<QByteArrayView>;

/// A value that owns its bytes. Text that the user typed is its UTF-8 with the type `text`.
struct Cell
{
    std::optional<QByteArray> bytes;
    ValueType type = ValueType::text;

    static Cell fromText(const std::optional<QString> &text);
    CellView view() const { return bytes ? CellView(*bytes) : std::nullopt; }
    bool operator==(const Cell &) const = default;
};

/// The bytes for reading by a person: text, or "0x…" for what is not text. Never write it back.
QString displayText(QByteArrayView bytes, ValueType type);

/// Whether the display text is the value itself, so that it can be edited as text without loss.
bool displaysExactly(QByteArrayView bytes, ValueType type);

} // namespace tovra
