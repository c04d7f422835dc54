#pragma once

#include "Tovra/Kit/Sheet.h"
#include "TovraCore/Store/BackupJob.h"

class QTimeEdit;

namespace tovra {

class AppModel;
class Banner;
class CheckBox;
class CloudFields;
class JobEditorState;
class Label;
class NumberField;
class Picker;
class RowList;
class SegmentedControl;
class Spinner;
class TextField;

/// The sheet in which one backup job is made or changed. It saves nothing before Save.
class JobEditor : public Sheet
{
    Q_OBJECT

public:
    static JobEditor *present(QWidget *owner, AppModel &app, const BackupJob &job);

    JobEditorState &state() { return *m_state; }

private:
    JobEditor(QWidget *owner, AppModel &app, const BackupJob &job);

    QWidget *identitySection();
    QWidget *whatSection();
    QWidget *whereSection();
    QWidget *whenSection();
    QWidget *keepSection();
    QWidget *advancedSection();
    QWidget *footer();
    void pickConnection(int index);
    void chooseFolder();
    void refresh();

    AppModel &m_app;
    JobEditorState *m_state;

    TextField *m_name;
    Picker *m_connection;
    SegmentedControl *m_scope;
    QWidget *m_schemaBox;
    RowList *m_schemaList;
    Spinner *m_schemaSpinner;
    Label *m_schemaStatus;
    Button *m_retry;
    Label *m_tables;
    CheckBox *m_includeUsers;
    SegmentedControl *m_storeIn;
    QWidget *m_folderBox;
    Label *m_folder;
    Label *m_folderCaption;
    CloudFields *m_cloud;
    Picker *m_schedule;
    NumberField *m_everyHours;
    Picker *m_weekday;
    QTimeEdit *m_time;
    Label *m_scheduleCaption;
    NumberField *m_keep;
    Button *m_advancedToggle;
    QWidget *m_advanced;
    NumberField *m_threads;
    Picker *m_compression;
    NumberField *m_level;
    Picker *m_chunk;
    CheckBox *m_consistent;
    QWidget *m_skipBox;
    CheckBox *m_skipChecks;
    CheckBox *m_checksum;
    CheckBox *m_routines;
    CheckBox *m_events;
    CheckBox *m_triggers;
    TextField *m_maxRate;
    CheckBox *m_enabled;
    Banner *m_error;
    Label *m_summary;
    Button *m_save;
};

} // namespace tovra
