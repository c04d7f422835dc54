#include "TovraCore/SQL/Cell.h"

#include <QString>

#include <algorithm>

namespace tovra {

namespace {

constexpr qsizetype shownBytes = 64;

bool isControl(char byte)
{
    return (uchar(byte) < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

bool showsAsHex(QByteArrayView bytes, ValueType type)
{
    if (type == ValueType::bit || type == ValueType::geometry)
        return true;
    if (type == ValueType::binary)
        return std::ranges::any_of(bytes, isControl) || !bytes.isValidUtf8();
    return bytes.contains('\0');
}

} // namespace

Cell Cell::fromText(const std::optional<QString> &text)
{
    return text ? Cell{text->toUtf8()} : Cell{};
}

QString displayText(QByteArrayView bytes, ValueType type)
{
    if (showsAsHex(bytes, type)) {
        const QByteArray shown = bytes.first(std::min(bytes.size(), shownBytes)).toByteArray();
        return "0x" + QString::fromLatin1(shown.toHex().toUpper()) + (bytes.size() > shownBytes ? "…" : "");
    }
    // Decoding drops a leading byte order mark, which here is part of the value.
    const QString text = QString::fromUtf8(bytes);
    return bytes.startsWith("\xEF\xBB\xBF") ? QChar(QChar::ByteOrderMark) + text : text;
}

bool displaysExactly(QByteArrayView bytes, ValueType type)
{
    return !showsAsHex(bytes, type) && bytes.isValidUtf8();
}

} // namespace tovra
