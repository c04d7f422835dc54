#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/RecordList.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"

namespace tovra {

std::optional<ConnectionProfile> AppModel::connection(const QUuid &id) const
{
    const ConnectionProfile *profile = findByID(m_connections, id);
    return profile ? std::optional(*profile) : std::nullopt;
}

void AppModel::writeConnections()
{
    write(Stores::connections(), m_connections, "the connections");
    emit connectionsChanged();
}

void AppModel::writeProjects()
{
    write(ConnectionProject::store(), m_projects, "the projects");
    emit projectsChanged();
}

void AppModel::save(ConnectionProfile profile, const std::optional<QString> &password,
                    const std::optional<QString> &sshSecret)
{
    replaceOrAppend(m_connections, profile);
    if (password)
        storeSecret(*password, Keychain::mysqlService, uuidText(profile.id));
    if (sshSecret)
        storeSecret(*sshSecret, SSHConfig::keychainService, uuidText(profile.id));
    if (!profile.enabled)
        endSession(profile.id);
    else if (ConnectionSession *session = existingSession(profile.id))
        session->reconnectWith(profile);
    writeConnections();
}

void AppModel::setEnabled(ConnectionProfile profile, bool enabled)
{
    ConnectionProfile *saved = findByID(m_connections, profile.id);
    if (!saved)
        return;
    saved->enabled = enabled;
    if (!enabled)
        endSession(profile.id);
    show(profile.displayName() + (enabled ? " is now active" : " is now inactive"));
    writeConnections();
}

void AppModel::remove(ConnectionProfile profile)
{
    removeByID(m_connections, profile.id);
    endSession(profile.id);
    for (const char *service : {Keychain::mysqlService, SSHConfig::keychainService})
        storeSecret({}, service, uuidText(profile.id));
    writeConnections();
}

ConnectionProject AppModel::addProject(const QString &name, std::optional<ColorTag> color)
{
    using enum ColorTag;
    constexpr std::array rotation{blue, purple, teal, orange, pink, green, red, yellow};
    const QString trimmed = name.trimmed();
    const ConnectionProject project{.name = trimmed.isEmpty() ? "New Project" : trimmed,
                                    .color = color.value_or(rotation[m_projects.size() % rotation.size()])};
    save(project);
    return project;
}

void AppModel::save(const ConnectionProject &project)
{
    replaceOrAppend(m_projects, project);
    writeProjects();
}

void AppModel::deleteProject(ConnectionProject project)
{
    for (const ConnectionProfile &profile : std::vector(m_connections)) {
        if (profile.projectID == project.id)
            setProject(profile.id, std::nullopt);
    }
    removeByID(m_projects, project.id);
    writeProjects();
}

void AppModel::setProject(const QUuid &profileID, const std::optional<QUuid> &projectID)
{
    ConnectionProfile *profile = findByID(m_connections, profileID);
    if (!profile || !assign(profile->projectID, projectID))
        return;
    if (ConnectionSession *session = existingSession(profileID))
        session->setProject(projectID);
    writeConnections();
}

} // namespace tovra
