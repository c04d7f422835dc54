#include "TovraCore/Base/JSON.h"

#include <QJsonDocument>

namespace tovra::JSON {

namespace {

QJsonDocument document(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
}

void appendEscaped(QByteArray &json, QByteArrayView utf8)
{
    static constexpr std::string_view named = "\"\\\b\f\n\r\t", letters = "\"\\bfnrt";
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
    json.append(unwritten, utf8.end() - unwritten);
}

/// A value as `pretty` writes it inside a list's element, whose lines are indented by `indent`.
void appendValue(QByteArray &json, const QJsonValue &value, QByteArrayView indent)
{
    if (value.isObject() || value.isArray()) {
        QByteArray laidOut = pretty(value);
        laidOut.chop(1);
        // A string holds no line break of its own, so each one starts a line of the value.
        json += laidOut.replace("\n", "\n" + indent.toByteArray());
    } else {
        json += compact(value);
    }
}

/// How much is escaped at once, and how much is kept before it is written.
constexpr qsizetype textPiece = 64 * 1024, outPiece = 1024 * 1024;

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
    // A document holds only an object or an array; a value of any kind is written as the one element of a list.
    return value.isObject() || value.isArray()
               ? document(value).toJson(QJsonDocument::Compact)
               : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).sliced(1).chopped(1);
}

void appendString(QByteArray &json, QByteArrayView utf8)
{
    json += '"';
    appendEscaped(json, utf8);
    json += '"';
}

QByteArray pretty(const QJsonValue &value)
{
    return document(value).toJson(QJsonDocument::Indented);
}

QJsonObject object(std::initializer_list<Member> members)
{
    return object(Members(members));
}

QJsonObject object(const Members &members)
{
    QJsonObject result;
    for (const Member &member : members)
        result.insert(member.key, member.text ? QJsonValue(*member.text) : member.value);
    return result;
}

ListWriter::ListWriter(Sink sink) : m_sink(std::move(sink)), m_out("[\n")
{
    m_out.reserve(outPiece + textPiece * 6);
}

void ListWriter::add(const QJsonValue &element)
{
    startElement();
    appendValue(m_out, element, "    ");
    sendIfFull();
}

void ListWriter::add(const Members &members)
{
    // In the order of an object's keys, without what an object leaves out.
    std::vector<const Member *> kept;
    for (const Member &member : members) {
        if (member.text || !member.value.isUndefined())
            kept.push_back(&member);
    }
    std::ranges::stable_sort(kept, std::less(), [](const Member *member) { return member->key; });
    startElement();
    m_out += '{';
    for (const Member *member : kept) {
        m_out += member == kept.front() ? "\n        " : ",\n        ";
        appendString(m_out, member->key.toUtf8());
        m_out += ": ";
        if (member->text)
            appendText(*member->text);
        else
            appendValue(m_out, member->value, "        ");
        sendIfFull();
    }
    m_out += "\n    }";
}

void ListWriter::finish()
{
    m_out += m_isEmpty ? "]\n" : "\n]\n";
    m_sink(m_out);
    m_out.clear();
}

void ListWriter::startElement()
{
    m_out += m_isEmpty ? "    " : ",\n    ";
    m_isEmpty = false;
}

void ListWriter::appendText(QStringView text)
{
    m_out += '"';
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min(textPiece, text.size() - at);
        // A character of two halves stays whole.
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length;
        appendEscaped(m_out, text.sliced(at, length).toUtf8());
        at += length;
        sendIfFull();
    }
    m_out += '"';
}

void ListWriter::sendIfFull()
{
    if (m_out.size() < outPiece)
        return;
    m_sink(m_out);
    m_out.resize(0);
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
