#pragma once

#include "Tovra/Connections/SSHFields.h"
#include "Tovra/Kit/Feedback.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/ConnectionDraft.h"

namespace tovra {

/// The form for one connection. It changes nothing; its owner saves the draft.
class ConnectionEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionEditor(AppModel &app);

    /// Starts over with this profile, saved or new.
    void load(const ConnectionProfile &profile);
    /// Takes over the project and the active switch, which also change from outside, and keeps all other edits.
    void adoptFiling(const ConnectionProfile &saved);

    ConnectionDraft draft() const;
    bool isModified() const { return draft() != m_baseline; }

signals:
    void edited();

private:
    QWidget *serverSection();
    QWidget *identitySection();
    QWidget *safetySection();
    void reportEdits();
    void applyURL();
    void showTLSNote();
    void showProjects(const std::optional<QUuid> &chosen);
    void showJobs();
    void lookForStoredSecrets();

    AppModel &m_app;
    ConnectionDraft m_baseline;
    Task m_secretLookup;
    qsizetype m_urlLength = 0;

    TextField *m_url;
    Banner *m_urlError;
    TextField *m_name;
    TextField *m_host;
    NumberField *m_port;
    TextField *m_user;
    StoredSecretField *m_password;
    TextField *m_database;
    EnumSegments<ConnectionProfile::TLSMode> *m_tls;
    Label *m_tlsNote;
    EnumPicker<ConnectionEnvironment> *m_environment;
    EnumSegments<ConnectionLocation> *m_location;
    Swatches *m_color;
    Picker *m_project;
    Switch *m_readOnly;
    Switch *m_safeMode;
    Switch *m_enabled;
    SSHFields *m_ssh;
    QWidget *m_jobs;
};

} // namespace tovra
