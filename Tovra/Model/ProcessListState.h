#pragma once

#include "Tovra/Model/ResultState.h"
#include "Tovra/Model/SideConnection.h"

#include <QTimer>

namespace tovra {

/// The server's threads, listed every 2 seconds on a connection of the page's own, and the kills of some of them.
/// A row is known by its Id, so a selection and a kill stay with their threads whatever a new listing moved.
/// It lives as long as its page. Main thread only.
class ProcessListState : public QObject
{
    Q_OBJECT

public:
    static constexpr int interval = 2000; ///< milliseconds between the end of one listing and the next
    static constexpr qsizetype rowLimit = 50'000;

    /// One thread that a kill would reach.
    struct Target
    {
        QString id;
        QString description; ///< "#12 · bob · shop · Query"
        bool isOwn = false;  ///< one of Tovra's own connections

        bool operator==(const Target &) const = default;
    };

    /// What Kill Query or Kill Connection would do now.
    struct KillPlan
    {
        bool query = true;
        std::vector<Target> targets;

        bool includesOwn() const { return std::ranges::any_of(targets, &Target::isOwn); }
        bool operator==(const KillPlan &) const = default;
    };

    /// Starts listing at once.
    explicit ProcessListState(ConnectionSession &session, QObject *parent = nullptr);
    /// A kill under way still runs to its end.
    ~ProcessListState() override { m_kill.detach(); }

    ConnectionSession &session() const { return m_session; }
    /// The shown rows, for the grid, and their selection.
    ResultState &grid() { return m_grid; }
    const QStringList &columns() const { return m_columns; }
    qsizetype shownCount() const { return m_grid.rowCount(); }
    const std::optional<QString> &error() const { return m_error; }
    /// The failures of the last kill, other than threads that had ended meanwhile.
    const std::optional<QString> &killError() const { return m_killError; }
    bool isKilling() const { return m_kill.isRunning(); }

    bool hidesSleeping() const { return m_hidesSleeping; }
    void setHidesSleeping(bool hides);
    bool refreshesAutomatically() const { return m_auto; }
    void setRefreshesAutomatically(bool refreshes);
    /// The Ids of the selected rows, whether or not they are shown.
    const QStringList &selectedIDs() const { return m_selectedIDs; }
    void setSelectedIDs(const QStringList &ids);

    /// Lists once more now.
    void refresh();
    /// The listing with the secrets of each statement hidden, since the server shows another session's statement as
    /// it was sent, password and all. Long for a long listing, so it runs on the worker that reads it.
    static QueryResult masked(const QueryResult &listing);
    /// A listing made ready for the grid: what the grid shows of it with the sleeping threads hidden or not, as
    /// Tovra's own connections were when it was read. Long for a long listing, so the worker makes it.
    struct Listing
    {
        QueryResult all; ///< `masked`
        bool hidesSleeping = true;
        std::set<qint64> ownIDs;
        QueryResult shown;
        size_t shownHash = 0;
    };
    static Listing prepared(QueryResult masked, const ConnectionProfile &profile, bool hidesSleeping);
    /// What a listing that arrives does on the main thread.
    void showListing(Listing listing);
    /// The same for a listing that is only `masked`.
    void showListing(QueryResult listing);
    /// The selected threads that are shown and may be killed: none of the server's own, such as the event scheduler.
    KillPlan plan(bool query) const;
    /// Kills each of them in turn, then lists again. Does nothing while a kill runs.
    void kill(const KillPlan &plan);

    /// Whether a listed thread is the server's own rather than a client's.
    static bool isSystemThread(const QString &user, const QString &command);

signals:
    void changed();

private:
    void finishListing(Outcome<Listing> listing);
    void showRows();
    void showShown(QueryResult shown, size_t hash);
    void adoptGridSelection();
    std::optional<qsizetype> column(const QString &name) const;
    /// The value of a listed column in a shown row, which has a column of Tovra's own first.
    QString shownText(qsizetype row, const QString &column) const;

    ConnectionSession &m_session;
    SideConnection m_connection;
    ResultState m_grid;
    QueryResult m_all;
    QStringList m_columns;
    std::optional<QString> m_error;
    std::optional<QString> m_killError;
    bool m_hidesSleeping = true;
    bool m_auto = true;
    bool m_isShowing = false;
    QStringList m_selectedIDs;
    std::set<qint64> m_ownIDs;
    size_t m_shownHash = 0;
    QTimer m_timer;
    Task m_listing;
    Task m_kill;
};

} // namespace tovra
