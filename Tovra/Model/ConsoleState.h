#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Store/QueryLog.h"

namespace tovra {

class AppModel;
class ConnectionSession;

enum class ConsoleSource { live, writes };
enum class ConsoleFilter { mine, all, writes, errors };

constexpr auto enumCases(ConsoleSource)
{
    using enum ConsoleSource;
    return std::to_array<EnumCase<ConsoleSource>>({{live, "live", "Live"}, {writes, "writes", "Write log"}});
}

/// What `enumCase(filter)` tells.
struct ConsoleFilterCase
{
    ConsoleFilter value;
    const char *raw;
    const char *label;
    const char *hint;
};

constexpr auto enumCases(ConsoleFilter)
{
    using enum ConsoleFilter;
    return std::to_array<ConsoleFilterCase>({
        {mine, "mine", "Mine", "Statements you ran: editor, grid edits and actions"},
        {all, "all", "Everything", "Also Tovra's own queries (schema loading, counts, EXPLAIN)"},
        {writes, "writes", "Writes", "Only statements that change data or structure"},
        {errors, "errors", "Errors", "Only failed or blocked statements"},
    });
}

/// The statements that ran, newest first: those of this process, or the permanent log of writes, whose newest
/// 5,000 are read on a worker. It lives as long as its page. Main thread only.
class ConsoleState : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype writeLimit = 5000;

    /// Lists the live log at once, and follows it.
    ConsoleState(AppModel &app, ConnectionSession &session, QObject *parent = nullptr);

    ConsoleSource source() const { return m_source; }
    void setSource(ConsoleSource source);
    ConsoleFilter filter() const { return m_filter; }
    void setFilter(ConsoleFilter filter);
    bool isThisConnectionOnly() const { return m_thisConnectionOnly; }
    void setThisConnectionOnly(bool only);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);

    /// The log as loaded, newest first.
    const std::vector<QueryLogEntry> &entries() const { return m_entries; }
    /// The positions in `entries` of those that pass the filters.
    const std::vector<qsizetype> &shown() const { return m_shown; }
    bool isLoading() const { return m_load.isRunning(); }

    void reload();
    void clearLive();
    /// In a new query tab of the connection that ran it, if that one is still known. A text that the log masked or
    /// cut opens with a note, and can't run until it is edited.
    void openInQuery(const QueryLogEntry &entry);

    /// Whether the entry passes the three tests.
    bool passes(const QueryLogEntry &entry) const;

signals:
    void changed();

private:
    void refilter();

    AppModel &m_app;
    ConnectionSession &m_session;
    ConsoleSource m_source = ConsoleSource::live;
    ConsoleFilter m_filter = ConsoleFilter::mine;
    bool m_thisConnectionOnly = true;
    QString m_search;
    std::vector<QueryLogEntry> m_entries;
    std::vector<qsizetype> m_shown;
    Task m_load;
};

} // namespace tovra
