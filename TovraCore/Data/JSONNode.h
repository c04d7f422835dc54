#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tovra {

/// A JSON value as a tree for display. Numbers keep their text, and members that share a name all stay.
struct JSONNode
{
    enum class Kind { object, array, string, number, boolean, null };

    QString id;  ///< the path, such as "$.items[0].name"; not unique when names repeat or hold full stops
    QString key; ///< the member's name, "[0]" for an element, empty for the root
    Kind kind = Kind::null;
    QString display;                ///< a scalar's text; "{2}" or "[3]" for the others
    std::vector<JSONNode> children; ///< an object's are sorted by name

    bool isContainer() const { return kind == Kind::object || kind == Kind::array; }

    /// Any value may stand at the top. Nothing when the text isn't JSON.
    static std::optional<JSONNode> parse(const QString &text);
    /// Why the text isn't JSON.
    static std::optional<QString> validationError(const QString &text);
    static std::optional<QString> pretty(const QString &text);
    static std::optional<QString> minified(const QString &text);

    bool operator==(const JSONNode &) const = default;
};

} // namespace tovra
