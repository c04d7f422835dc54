#pragma once

#include "Tovra/Model/AppModel.h"

#include <QJsonObject>

namespace tovra {

/// Puts back, when it goes, every setting that changed while it lived (pins and remembered databases among them),
/// the saved queries and their folders, and the projects of the profiles.
class KeptStores
{
public:
    explicit KeptStores(AppModel &app);
    ~KeptStores();
    KeptStores(const KeptStores &) = delete;
    KeptStores &operator=(const KeptStores &) = delete;

private:
    AppModel &m_app;
    QJsonObject m_settings;
    std::vector<Snippet> m_snippets;
    QStringList m_snippetFolders;
    std::vector<std::pair<QUuid, std::optional<QUuid>>> m_projects;
};

} // namespace tovra
