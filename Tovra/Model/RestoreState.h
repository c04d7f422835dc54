#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Backup/Preflight.h"
#include "TovraCore/Backup/RestorePlan.h"

#include <QTimer>

namespace tovra {

class AppModel;

/// The restore screen's state: the dump, the target and the choices, and what the plan makes of them. The dump, the
/// target's databases and the preflight are read on other threads; an answer for an earlier dump or endpoint is
/// dropped, and the preflight waits for the typing to pause. Main thread only.
class RestoreState : public QObject
{
    Q_OBJECT

public:
    /// A fix that was applied, which can be undone once the restore has ended.
    struct Undo
    {
        QUuid profileID;
        QString title;     ///< "local_infile is OFF"
        QString statement; ///< what puts it back
    };

    RestoreState(AppModel &app, std::optional<QUuid> initialTarget, QObject *parent = nullptr);

    /// "Safety backups" in the folder of the last backup, else in "MySQL Backups" in the home folder.
    static QString safetyFolder();

    // The dump

    /// Reads its metadata in the background; a later call wins.
    void open(const DumpLocation &location);
    void closeDump();
    const std::optional<DumpInfo> &dump() const { return m_dump; }
    const QString &dumpError() const { return m_dumpError; }
    bool isOpeningDump() const { return m_opening.isRunning(); }

    // The target

    /// The chosen profile, else the one the screen was opened for; nothing when neither is stored.
    std::optional<ConnectionProfile> target() const;
    /// What the picker shows: the target, else the first stored profile.
    std::optional<QUuid> shownTargetID() const;
    void setTarget(const QUuid &profileID);
    const TargetSchemas &targetSchemas() const { return m_schemas; }
    bool isLoadingTargets() const { return m_loadingTargets.isRunning(); }

    // The choices and options

    const RestoreChoices &choices() const { return m_choices; }
    void setChoices(const RestoreChoices &choices);
    const RestoreOptions &options() const { return m_options; }
    void setOptions(const RestoreOptions &options);

    // What follows from them

    RestorePlan plan() const;
    const std::vector<PreflightCheck> &checks() const { return m_checks; }
    bool isChecking() const { return m_checking.isRunning() || m_preflightDue.isActive(); }
    bool blocked() const;
    /// Whether the start goes on from where an interrupted restore stopped.
    bool canResume() const;
    QString confirmPhrase() const;
    /// A replace, or any restore into production, asks for a typed phrase rather than a click.
    bool needsTypedConfirmation() const;
    /// Why the start button is off, or nothing.
    std::optional<QString> whyNotReady() const;

    // Acting

    /// Runs the preflight now.
    void recheck();
    /// Runs a check's fix on the target on a connection of its own, then checks again.
    void applyFix(const PreflightCheck &check);
    /// Holds the plan and the target's endpoint as the confirmation shows them.
    void freeze();
    /// Starts what was frozen, unless the plan or the endpoint has moved since. Returns why not.
    std::optional<QString> start();
    /// What the last restore left to undo, once no restore runs.
    const std::optional<Undo> &pendingUndo() const { return m_undoOffer; }
    void undo();
    void dismissUndo() { m_undoOffer.reset(); }

signals:
    void changed();
    /// A restore has ended and a fix of the target can be undone.
    void undoOffered();

private:
    struct Frozen
    {
        RestorePlan plan;
        QString endpoint;
        QUuid targetID;
    };

    RestoreRequest request() const;
    QString targetsKey() const;
    QString preflightKey() const;
    void reloadIfMoved();
    void loadTargets();
    void preset(const TargetSchemas &schemas, const QMap<QString, RestoreOptions> &saved);
    void schedulePreflight();
    void runPreflight();
    void restoresChanged();
    void changedAndCheck();

    AppModel &m_app;
    const std::optional<QUuid> m_initialTarget;
    std::optional<QUuid> m_targetID;

    std::optional<DumpInfo> m_dump;
    QString m_dumpError;
    Task m_opening;

    TargetSchemas m_schemas;
    std::optional<QString> m_listingError;
    QMap<QString, RestoreOptions> m_saved;
    QString m_targetsKey;
    Task m_loadingTargets;

    RestoreChoices m_choices;
    RestoreOptions m_options;

    /// What the last plan was made from, and the plan: a redraw asks for it many times.
    struct PlanInputs
    {
        RestoreChoices choices;
        RestoreOptions options;
        std::optional<DumpLocation> dump;
        std::optional<ConnectionProfile> target;
        quint64 targetsVersion = 0;
        QString safetyFolder;

        bool operator==(const PlanInputs &) const = default;
    };
    quint64 m_targetsVersion = 0; ///< counts the changes of the target's databases and saved progress
    mutable std::optional<std::pair<PlanInputs, RestorePlan>> m_lastPlan;

    std::vector<PreflightCheck> m_checks;
    QString m_preflightKey;
    QTimer m_preflightDue;
    Task m_checking;
    Task m_fixing;

    std::optional<Frozen> m_frozen;
    bool m_restoring = false;
    std::optional<Undo> m_undo, m_undoOffer;
};

} // namespace tovra
