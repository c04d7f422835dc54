#pragma once

#include "TovraCore/Base/JSON.h"

namespace tovra {

/// A pinned tab as it is kept between launches.
struct PinnedTabRecord
{
    QString kind;
    std::optional<QString> schema;
    std::optional<QString> name;
    std::optional<QString> objectKind;
    std::optional<QString> text;    ///< a query's, as records once held it
    std::optional<QString> textKey; ///< where a query's text is in the file of its connection's pinned texts

    QJsonObject toJSON() const;
    static PinnedTabRecord fromJSON(const JSON::Fields &fields);
    bool operator==(const PinnedTabRecord &) const = default;
};

/// The text of a pinned query, kept apart from the settings, which are written whole on each change of any.
struct PinnedText
{
    QString key;
    QString text;

    JSON::Members members() const;
    QJsonObject toJSON() const;
    static PinnedText fromJSON(const JSON::Fields &fields);
    bool operator==(const PinnedText &) const = default;
};

} // namespace tovra
