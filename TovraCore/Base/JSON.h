#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <ranges>

/// Strict conversion between values and JSON. Handles text, bool, numbers, QUuid, QDateTime, enumerations
/// with a table, lists of these, and records, which provide
///
///     QJsonObject toJSON() const;
///     static Record fromJSON(const JSON::Fields &fields);
///
/// A record that may hold a long text also gives `JSON::Members members() const`, from which its `toJSON` is made,
/// so that `writeList` can write it without a copy of the text.
namespace tovra::JSON {

class DecodingError : public Error
{
public:
    using Error::Error;
};

/// Throws DecodingError unless the bytes are one JSON object or array.
QJsonValue parse(const QByteArray &bytes);
/// A value on one line, with sorted keys.
QByteArray compact(const QJsonValue &value);
/// An object or array, indented, with sorted keys.
QByteArray pretty(const QJsonValue &value);
/// Appends UTF-8 text as a JSON string, escaping only what must be.
void appendString(QByteArray &json, QByteArrayView utf8);

namespace detail {
void expect(bool condition, const char *what);
qint64 integer(const QJsonValue &value);
} // namespace detail

template <class T>
QJsonValue encode(const T &value)
{
    if constexpr (std::is_constructible_v<QJsonValue, T> && !std::is_enum_v<T>) {
        return QJsonValue(value);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return uuidText(value);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return recordTime(value);
    } else if constexpr (std::is_enum_v<T>) {
        return rawValue(value);
    } else if constexpr (std::ranges::range<T>) {
        QJsonArray array;
        for (const auto &element : value)
            array.append(encode(element));
        return array;
    } else {
        return value.toJSON();
    }
}

/// An absent value is undefined, which leaves its key out of an object made with `object`.
template <class T>
QJsonValue encode(const std::optional<T> &value)
{
    return value ? encode(*value) : QJsonValue(QJsonValue::Undefined);
}

struct Member
{
    template <class T>
    Member(QString key, const T &value) : key(std::move(key)), value(encode(value))
    {}
    /// A text is kept as it is, shared rather than copied.
    Member(QString key, const QString &text) : key(std::move(key)), text(text) {}
    Member(QString key, const std::optional<QString> &text)
        : key(std::move(key)), value(QJsonValue::Undefined), text(text)
    {}

    QString key;
    QJsonValue value;
    std::optional<QString> text; ///< when the value is a text
};

using Members = std::vector<Member>;

/// `object({{"id", id}, {"note", optionalNote}})`
QJsonObject object(std::initializer_list<Member> members);
QJsonObject object(const Members &members);

using Sink = std::function<void(QByteArrayView)>;

/// Writes a list a piece at a time, laid out as `pretty` lays it out. The texts among an element's members are
/// escaped as they are written, so that a long one is never copied whole, nor the list made whole in memory.
class ListWriter
{
public:
    explicit ListWriter(Sink sink);

    void add(const QJsonValue &element);
    void add(const Members &members);
    /// Writes what is left; the list is whole only after this.
    void finish();

private:
    void startElement();
    void appendText(QStringView text);
    void sendIfFull();

    Sink m_sink;
    QByteArray m_out;
    bool m_isEmpty = true;
};

/// Writes what `pretty(encode(values))` holds; of a record that gives its members, a text at a time.
template <class T>
void writeList(const Sink &sink, const std::vector<T> &values)
{
    ListWriter writer(sink);
    for (const T &value : values) {
        if constexpr (requires { value.members(); })
            writer.add(value.members());
        else
            writer.add(encode(value));
    }
    writer.finish();
}

/// Throws DecodingError when the value is of another type.
template <class T>
T decode(const QJsonValue &value);

/// The members of one object. A null counts as missing, and a value of the wrong type throws DecodingError.
class Fields
{
public:
    explicit Fields(const QJsonValue &value);

    bool has(const QString &key) const;

    template <class T>
    T required(const QString &key) const
    {
        try {
            return decode<T>(m_object.value(key));
        } catch (const DecodingError &error) {
            throw DecodingError(key + ": " + error.message());
        }
    }

    template <class T>
    std::optional<T> optional(const QString &key) const
    {
        return has(key) ? std::optional<T>(required<T>(key)) : std::nullopt;
    }

    /// Sets `field` from a key that must be present, unless the field is an optional.
    template <class T>
    void read(const QString &key, T &field) const
    {
        field = required<T>(key);
    }

    template <class T>
    void read(const QString &key, std::optional<T> &field) const
    {
        field = optional<T>(key);
    }

    /// Leaves `field` at its default when the key is missing.
    template <class T>
    void readIfPresent(const QString &key, T &field) const
    {
        if (has(key))
            read(key, field);
    }

    /// For an enumeration with payload: the one key that is among `names`, and the object under it.
    std::pair<QString, Fields> oneOf(const QStringList &names) const;

private:
    QJsonObject m_object;
};

template <class T>
T decode(const QJsonValue &value)
{
    if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        detail::expect(value.isObject(), "an object");
        return value.toObject();
    } else if constexpr (std::is_same_v<T, QString>) {
        detail::expect(value.isString(), "a text");
        return value.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        detail::expect(value.isBool(), "true or false");
        return value.toBool();
    } else if constexpr (std::is_integral_v<T>) {
        const qint64 number = detail::integer(value);
        detail::expect(std::in_range<T>(number), "a smaller number");
        return T(number);
    } else if constexpr (std::is_floating_point_v<T>) {
        detail::expect(value.isDouble(), "a number");
        return value.toDouble();
    } else if constexpr (std::is_same_v<T, QUuid>) {
        const auto id = parseUUID(value.toString());
        detail::expect(id.has_value(), "a UUID");
        return *id;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
        detail::expect(time.isValid(), "a date and time");
        return time;
    } else if constexpr (std::is_enum_v<T>) {
        const auto known = fromRawValue<T>(decode<QString>(value));
        detail::expect(known.has_value(), "one of the known names");
        return *known;
    } else if constexpr (std::ranges::range<T>) {
        detail::expect(value.isArray(), "a list");
        T list;
        for (const QJsonValue &element : value.toArray())
            list.push_back(decode<typename T::value_type>(element));
        return list;
    } else {
        return T::fromJSON(Fields(value));
    }
}

} // namespace tovra::JSON
