#pragma once

#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/JSONFile.h"

namespace tovra {

/// A named, coloured group of connections.
struct ConnectionProject
{
    struct Group;

    QUuid id = QUuid::createUuid();
    QString name;
    ColorTag color = ColorTag::none;

    static JSONFile<ConnectionProject> store();

    /// One group per project, then one without a project for the rest. That last group is left out when it is
    /// empty, unless it is the only one. Both orders are kept.
    static std::vector<Group> grouped(const std::vector<ConnectionProfile> &connections,
                                      const std::vector<ConnectionProject> &projects);

    QJsonObject toJSON() const;
    static ConnectionProject fromJSON(const JSON::Fields &fields);
    bool operator==(const ConnectionProject &) const = default;
};

struct ConnectionProject::Group
{
    std::optional<ConnectionProject> project;
    std::vector<ConnectionProfile> connections;

    bool operator==(const Group &) const = default;
};

} // namespace tovra
