#include "TovraCore/Store/ConnectionProject.h"

namespace tovra {

JSONFile<ConnectionProject> ConnectionProject::store()
{
    return JSONFile<ConnectionProject>(TovraPaths::child("projects.json"));
}

std::vector<ConnectionProject::Group> ConnectionProject::grouped(const std::vector<ConnectionProfile> &connections,
                                                                 const std::vector<ConnectionProject> &projects)
{
    std::vector<Group> groups;
    Group rest{.connections = connections};
    for (const ConnectionProject &project : projects) {
        const auto belongs = [&](const ConnectionProfile &profile) { return profile.projectID == project.id; };
        groups.push_back({.project = project});
        std::ranges::copy_if(connections, std::back_inserter(groups.back().connections), belongs);
        std::erase_if(rest.connections, belongs);
    }
    if (groups.empty() || !rest.connections.empty())
        groups.push_back(std::move(rest));
    return groups;
}

QJsonObject ConnectionProject::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"name", name},
        {"color", color},
    });
}

ConnectionProject ConnectionProject::fromJSON(const JSON::Fields &fields)
{
    ConnectionProject project;
    fields.read("id", project.id);
    fields.read("name", project.name);
    fields.read("color", project.color);
    return project;
}

} // namespace tovra
