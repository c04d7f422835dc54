#include "Tovra/SelfCheck/KeptStores.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Platform/TovraPaths.h"

namespace tovra {

namespace {

/// The settings as the file holds them now; empty when there is none.
QJsonObject storedSettings()
{
    try {
        if (QFileInfo::exists(TovraPaths::settings()))
            return QJsonDocument::fromJson(Files::read(TovraPaths::settings())).object();
    } catch (const Error &) {
    }
    return {};
}

} // namespace

KeptStores::KeptStores(AppModel &app)
    : m_app(app), m_settings(storedSettings()), m_snippets(app.snippets()), m_snippetFolders(app.snippetFolders())
{
    for (const ConnectionProfile &profile : app.connections())
        m_projects.emplace_back(profile.id, profile.projectID);
}

KeptStores::~KeptStores()
{
    // Saved now, the pins in memory match the settings, so that quitting doesn't write them once more.
    for (ConnectionSession *session : m_app.sessions())
        session->savePinnedTabs();
    const QJsonObject now = storedSettings();
    QStringList names = m_settings.keys() + now.keys();
    names.removeDuplicates();
    for (const QString &name : names) {
        if (now.value(name) != m_settings.value(name))
            Settings::shared().setValue(name, m_settings.value(name));
    }

    if (m_app.snippets() != m_snippets)
        m_app.setSnippets(m_snippets);
    if (m_app.snippetFolders() != m_snippetFolders)
        m_app.setSnippetFolders(m_snippetFolders);
    for (const auto &[id, project] : m_projects) {
        if (const auto profile = m_app.connection(id); profile && profile->projectID != project)
            m_app.setProject(id, project);
    }
}

} // namespace tovra
