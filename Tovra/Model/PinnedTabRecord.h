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
    std::optional<QString> text;

    QJsonObject toJSON() const;
    static PinnedTabRecord fromJSON(const JSON::Fields &fields);
    bool operator==(const PinnedTabRecord &) const = default;
};

} // namespace tovra
