#include "TovraCore/Base/JSON.h"

#include <QJsonDocument>

namespace tovra::JSON {

namespace {

QJsonDocument document(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
}

} // namespace

void detail::expect(bool condition, const char *what)
{
    if (!condition)
        throw DecodingError(QString("Expected %1.").arg(what));
}

qint64 detail::integer(const QJsonValue &value)
{
    // toInteger() answers with its argument for anything but a whole number.
    expect(value.toInteger(0) == value.toInteger(1), "a whole number");
    return value.toInteger();
}

QJsonValue parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (parsed.isNull())
        throw DecodingError("Not valid JSON: " + error.errorString() + ".");
    return parsed.isArray() ? QJsonValue(parsed.array()) : QJsonValue(parsed.object());
}

QByteArray compact(const QJsonValue &value)
{
    return document(value).toJson(QJsonDocument::Compact);
}

void appendString(QByteArray &json, QByteArrayView utf8)
{
    static constexpr std::string_view named = "\"\\\b\f\n\r\t", letters = "\"\\bfnrt";
    json += '"';
    const char *unwritten = utf8.begin();
    for (const char &byte : utf8) {
        if (uchar(byte) >= 0x20 && byte != '"' && byte != '\\')
            continue;
        json.append(unwritten, &byte - unwritten).append('\\');
        unwritten = &byte + 1;
        if (const size_t index = named.find(byte); index != named.npos)
            json += letters[index];
        else
            json += "u00" + QByteArray(1, byte).toHex();
    }
    json.append(unwritten, utf8.end() - unwritten).append('"');
}

QByteArray pretty(const QJsonValue &value)
{
    return document(value).toJson(QJsonDocument::Indented);
}

QJsonObject object(std::initializer_list<Member> members)
{
    QJsonObject result;
    for (const Member &member : members)
        result.insert(member.key, member.value);
    return result;
}

Fields::Fields(const QJsonValue &value) : m_object(decode<QJsonObject>(value)) {}

bool Fields::has(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

std::pair<QString, Fields> Fields::oneOf(const QStringList &names) const
{
    QStringList found = names;
    found.removeIf([this](const QString &name) { return !m_object.contains(name); });
    if (found.size() != 1)
        throw DecodingError("Invalid number of keys found, expected one.");
    return {found.first(), Fields(m_object.value(found.first()))};
}

} // namespace tovra::JSON
