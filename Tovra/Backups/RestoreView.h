#pragma once

#include "Tovra/Model/RestoreState.h"
#include "Tovra/Model/Task.h"

#include <QPointer>
#include <QRadioButton>
#include <QWidget>

#include <set>

namespace tovra {

class AppModel;
class ConnectionSession;
class Operation;
class Button;
class CheckBox;
class DropZone;
class Label;
class NumberField;
class Picker;
class RowList;
class Spinner;
class Switch;
class SymbolView;
class TextField;
class EnvironmentPill;
class ProgressBar;
class SegmentedControl;
class Banner;

/// The restore page of a connection's backups tab: a dump, where it goes, what preflight found, and the start.
/// It only shows and edits a `RestoreState`. Main thread only.
class RestoreView : public QWidget
{
    Q_OBJECT

public:
    /// Opened for the session's connection, and on the dump that the session is asked to restore, if any.
    RestoreView(AppModel &app, ConnectionSession &session);

    RestoreState &state() { return m_state; }

private:
    QWidget *makeSources();
    QWidget *makeDumpCard();
    QWidget *makeTargetCard();
    QWidget *makeSingleTarget();
    QWidget *makeMultiTarget();
    QWidget *makeConflictChooser();
    QWidget *makeAdvanced();
    QWidget *makePreflightCard();
    QWidget *makeActionBar();

    void refresh();
    void refreshDump();
    void refreshTarget();
    void refreshConflict(qint64 existing, qint64 tables, qint64 bytes, bool allowSkip);
    void refreshPreflight();
    /// The widgets of a row of what preflight found, which each answer updates in place, and what they show.
    struct CheckRow
    {
        QWidget *row;
        SymbolView *symbol;
        Label *title;
        Label *detail;
        Button *fix;
        std::optional<PreflightCheck> shown;
    };
    CheckRow makeCheckRow(size_t index);
    static void showCheck(CheckRow &row, const PreflightCheck &check);
    void refreshActions();
    void refreshRunning();
    /// Lists at most `maxListed` of the dumps.
    static void showDumps(RowList *list, const std::vector<DumpInfo> &dumps);
    void loadRecent();
    void loadCloud();
    void backupsChanged();
    void edit(const std::function<void(RestoreChoices &)> &change);
    void editOptions(const std::function<void(RestoreOptions &)> &change);
    void askToStart();
    void askToFix(const PreflightCheck &check);
    void offerUndo();

    AppModel &m_app;
    RestoreState m_state;

    // Without a dump
    QWidget *m_sources;
    DropZone *m_dropZone;
    Label *m_dumpError;
    static constexpr int maxListed = 8;
    QWidget *m_cloudBox;
    RowList *m_cloud;
    Spinner *m_cloudSpinner;
    Label *m_cloudError;
    Label *m_cloudEmpty;
    std::vector<DumpInfo> m_cloudDumps; ///< newest first, all that the buckets hold
    Task m_cloudLoad;
    QWidget *m_recentBox;
    RowList *m_recent;
    Label *m_recentNote;
    std::vector<DumpInfo> m_recentDumps;
    Task m_recentLoad;
    std::set<QUuid> m_endedBackups; ///< those already seen to end

    // The running restore
    QWidget *m_running;
    Label *m_runningTitle;
    class ProgressCard *m_progress;

    // With a dump
    QWidget *m_chosen;
    SymbolView *m_dumpSymbol;
    Label *m_dumpName;
    Label *m_dumpPlace;
    Label *m_dumpStats;
    Label *m_dumpSchemas;

    Picker *m_targetPicker;
    std::vector<QUuid> m_targetIDs;
    EnvironmentPill *m_environment;
    Spinner *m_targetSpinner;

    QWidget *m_single;
    SegmentedControl *m_mode;
    QWidget *m_newBox;
    TextField *m_newName;
    Label *m_nameStatus;
    Label *m_newCaption;
    QWidget *m_existingBox;
    Picker *m_existingPicker;
    QStringList m_existingNames;
    std::vector<TargetSchemaInfo> m_shownExisting;
    Label *m_emptyNote;

    std::optional<NameStatus> m_shownStatus;

    QWidget *m_multi;
    RowList *m_databases;
    std::pair<QStringList, const void *> m_shownRows;
    QSet<QString> m_shownTicks;

    QWidget *m_conflictBox;
    Label *m_conflictQuestion;
    std::vector<QRadioButton *> m_conflictChoices;
    Switch *m_backupFirst;
    Banner *m_replaceNote;

    Button *m_advancedToggle;
    QWidget *m_advanced;
    NumberField *m_threads;
    Label *m_threadsText;
    Picker *m_deferIndexes;
    Switch *m_skipBinlog;
    Switch *m_analyze;
    Switch *m_ignoreVersion;
    Switch *m_loadUsers;
    Switch *m_startOver;

    std::optional<DumpInfo> m_shownDump;
    std::vector<PreflightCheck> m_shownChecks;
    Spinner *m_checkSpinner;
    QWidget *m_checkRows;
    std::vector<CheckRow> m_checkRowWidgets; ///< at least one for each of `m_shownChecks`, the rest hidden

    Banner *m_planBanner;
    Label *m_resumeNote;
    Button *m_start;
};

} // namespace tovra
