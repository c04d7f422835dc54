#pragma once

#include "Tovra/Model/Endpoint.h"
#include "TovraCore/Schema/SchemaCompare.h"

#include <QSet>

namespace tovra {

/// The schema compare of one session: its two ends, the last result and the choice of changes. A result belongs to
/// the ends it was computed for: changing either end drops it, and the work still under way for it. Main thread only.
class CompareState : public QObject
{
    Q_OBJECT

public:
    /// What a compare found, with the ends and the target's structure as they were read.
    struct Result
    {
        Endpoint source;
        Endpoint target;
        SchemaSnapshot targetSnapshot;
        std::vector<SchemaChange> changes;
        /// The ids of the changes that lose data or still name the source database.
        QSet<QString> unsafe;
        /// What the compare did besides reading: the scratch objects of cut-off saves that it removed.
        QStringList notes;
    };

    explicit CompareState(QObject *parent = nullptr);

    DatabaseLists &databases() { return m_databases; }
    const Endpoint &source() const { return m_source; }
    const Endpoint &target() const { return m_target; }
    void setSource(const Endpoint &end);
    void setTarget(const Endpoint &end);
    void swap();

    const std::optional<Result> &result() const { return m_result; }
    /// Empty without a result.
    const std::vector<SchemaChange> &changes() const;
    const QSet<QString> &chosen() const { return m_chosen; }
    /// The chosen changes, in the order of the result.
    std::vector<SchemaChange> selected() const;
    bool isChosen(const QString &id) const { return m_chosen.contains(id); }
    void setChosen(const QString &id, bool chosen);
    enum class Choice { all, safe, none };
    void choose(Choice choice);

    bool isComparing() const { return m_compare.isRunning(); }
    bool isApplying() const { return m_apply.isRunning(); }
    const QString &error() const { return m_error; }
    void setError(const QString &error);

    /// Whether a change drops or narrows what the target holds, or still names the source database.
    bool isUnsafe(const SchemaChange &change) const;
    /// The statements of the chosen changes, for the compared target, each ending in ";" and a blank line apart.
    const QString &scriptText() const;
    /// The script as the page shows it, each line longer than `previewLineLength` cut after its start, as a view's
    /// definition may be: so that ticking a change costs the same whatever its length.
    const QString &previewText() const;
    static constexpr qsizetype previewLineLength = 20'000;
    bool isRisky() const;
    bool canCompare() const;
    /// Why Apply can't be pressed; empty when it can.
    QString applyRefusal() const;
    /// The text for a query tab on the target.
    QString editorText() const;

    void compare();
    /// Applies the chosen changes to the compared target, after reading it again. `done` gets the message to show,
    /// or nothing after a success; a compare follows a success.
    void apply(std::function<void(const std::optional<QString> &)> done);

signals:
    void changed();
    /// Only the choice of changes: the list keeps its rows.
    void choiceChanged();

private:
    void dropResult();
    void resetScript();

    DatabaseLists m_databases{this};
    Endpoint m_source;
    Endpoint m_target;
    std::optional<Result> m_result;
    QSet<QString> m_chosen;
    QString m_error;
    bool m_applyFailed = false;
    mutable std::optional<QString> m_script;
    mutable std::optional<QString> m_preview;
    /// Each change's part of the preview that has been shown, by the change's id.
    mutable QHash<QString, QString> m_previewParts;
    Task m_compare;
    Task m_apply;
};

namespace SchemaApply {

/// Carries the changes out in the target's database over a connection of its own: tables and views under strict
/// mode, routines, triggers and events as the object editor saves them, each keeping the definer it has in the
/// target. Refuses, before any change, when the target's structure differs from `expected`. Stops at the first
/// change that fails, with an error that names it, says how many ran before it and, for a routine, trigger or
/// event, whether the target still holds it as it was. Blocks; throws.
void run(const ConnectionProfile &target, const QString &database, const SchemaSnapshot &expected,
         const std::vector<SchemaChange> &changes);

/// The CREATE statement run as `account`, "user@host" or a role's name as information_schema gives it, in place of
/// any definer that it names. Other statements, and any with no account, come back as they are.
QString withDefiner(const QString &createSQL, const QString &account);
/// Gives the CREATE statements of each altered view, routine, trigger or event the definer that it has in the target,
/// "view:name" to "user@host", so that it runs with the same rights after the change, whether the script is applied
/// or run by hand. What is new is created as the account that runs the script.
void keepDefiners(std::vector<SchemaChange> &changes, const QHash<QString, QString> &definers);

/// The ids of the changes that lose data or still name the source database, to which a line is added that says so.
QSet<QString> markUnsafe(std::vector<SchemaChange> &changes, const SchemaSnapshot &source,
                         const SchemaSnapshot &target);

} // namespace SchemaApply

} // namespace tovra
