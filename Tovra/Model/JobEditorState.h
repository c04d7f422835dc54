#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Store/BackupJob.h"

#include <QObject>

namespace tovra {

class AppModel;
struct ConnectionProfile;

/// What the backup job editor holds: its own copy of one job, the databases the job's server offers, the bucket test,
/// and the checks that Save makes. Nothing reaches the application's model before `save`. Main thread only.
class JobEditorState : public QObject
{
    Q_OBJECT

public:
    enum class ScopeKind { instance, schemas, tables };
    enum class ScheduleKind { manual, everyHours, daily, weekly };

    /// The databases of the job's server.
    struct SchemaList
    {
        enum class State { loading, loaded, failed };

        State state = State::loading;
        QStringList names; ///< as the server spells them, without its own four
        QString error;

        bool operator==(const SchemaList &) const = default;
    };

    struct CloudTest
    {
        enum class State { idle, testing, ok, failed };

        State state = State::idle;
        QString message; ///< why it failed

        bool operator==(const CloudTest &) const = default;
    };

    /// Edits `job`, which is new when the application holds no job of its id.
    JobEditorState(AppModel &app, BackupJob job, QObject *parent = nullptr);

    /// The job that "New Backup" opens for that profile: the defaults, under a name that no job has.
    static BackupJob newJob(const AppModel &app, const ConnectionProfile &profile);
    /// A job that backs up one table once, and is kept for running again.
    static BackupJob tableJob(const ConnectionProfile &profile, const QString &schema, const QString &table);
    /// "lastBackupFolder", else "MySQL Backups" in the home folder.
    static QString defaultFolder();

    /// The job as it would be saved now.
    BackupJob job() const;
    bool isNew() const { return !m_baseline; }

    /// Changes the name, folder, retention, options or enabled flag. The compression level stays within the range of
    /// the compression, and any change of the bucket's fields returns the bucket test to idle.
    void edit(const std::function<void(BackupJob &)> &change);
    /// Whether the job has dumps in its folder or bucket, as far as known yet.
    bool hasDumps() const { return m_hasDumps; }
    /// Clears the ticked databases and lists those of the new server. With `newFolder`, the job's name, and so its
    /// folder, changes, so that the dumps of two servers never mix.
    void setConnection(const QUuid &connectionID, bool newFolder);
    void chooseFolder(const QString &folder);

    ScopeKind scopeKind() const { return m_scopeKind; }
    void setScopeKind(ScopeKind kind);
    const QSet<QString> &ticked() const { return m_ticked; }
    void setTicked(const QString &schema, bool ticked);
    /// Ticked names that the server doesn't list, sorted.
    QStringList missingSchemas() const;
    /// The tables of a tables scope, which the editor shows but doesn't change.
    const std::optional<BackupScope::Tables> &tables() const { return m_tables; }

    ScheduleKind scheduleKind() const { return m_scheduleKind; }
    void setScheduleKind(ScheduleKind kind);
    QTime time() const { return m_time; }
    void setTime(QTime time);
    int weekday() const { return m_weekday; }
    void setWeekday(int weekday);
    int everyHours() const { return m_everyHours; }
    void setEveryHours(int hours);

    bool toCloud() const { return m_toCloud; }
    void setToCloud(bool toCloud);
    const CloudTarget &cloud() const { return m_cloud; }
    /// Switching to Amazon's own service drops the endpoint, which it doesn't use.
    void editCloud(const std::function<void(CloudTarget &)> &change);
    const QString &secret() const { return m_secret; }
    void setSecret(const QString &secret);
    /// Whether the keyring holds a secret for the bucket the job had when the editor opened.
    bool hasStoredSecret() const { return m_hasStoredSecret; }
    bool cloudReady() const;
    const CloudTest &cloudTest() const { return m_cloudTest; }
    /// Tries the bucket with exactly what the fields hold. Saves nothing.
    void testCloud();

    const SchemaList &schemas() const { return m_schemas; }
    void loadSchemas();

    bool canSave() const;
    /// The reason the last save was refused, or empty.
    const QString &error() const { return m_error; }
    /// Refuses a destination that another job uses, or a job that changed elsewhere since the editor opened.
    /// Emits `saved` once the job is in the application's model.
    void save();

    /// "8 threads · zstd · 64M chunks"
    QString summary() const;
    /// "8", or "8 — remote server".
    QString autoThreadsText() const;
    /// What a schedule does on this system: whether runs need the user logged in, and which ones catch up.
    QString scheduleCaption() const;

signals:
    void changed();
    void saved();

private:
    void load(const BackupJob &job);
    void publish();
    void lookForDumps();
    void readStoredSecret();
    void resetCloudTest();
    const ConnectionProfile *profile() const;

    AppModel &m_app;
    BackupJob m_job;
    std::optional<BackupJob> m_baseline; ///< as the application held it when the editor opened
    ScopeKind m_scopeKind = ScopeKind::instance;
    QSet<QString> m_ticked;
    std::optional<BackupScope::Tables> m_tables;
    ScheduleKind m_scheduleKind = ScheduleKind::daily;
    QTime m_time{2, 0};
    int m_weekday = 1;
    int m_everyHours = 6;
    bool m_toCloud = false;
    CloudTarget m_cloud;
    QString m_secret;
    bool m_hasStoredSecret = false;
    bool m_hasDumps = false;
    CloudTest m_cloudTest;
    SchemaList m_schemas;
    QString m_error;
    bool m_saving = false;

    Task m_schemaLoad;
    Task m_bucketTest;
    Task m_dumpLookup;
    Task m_secretRead;
};

} // namespace tovra
