#include "Tovra/Model/ConsoleState.h"

#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"

namespace tovra {

ConsoleState::ConsoleState(AppModel &app, ConnectionSession &session, QObject *parent)
    : QObject(parent), m_app(app), m_session(session)
{
    connect(&QueryLog::shared(), &QueryLog::didChange, this, [this] {
        if (m_source == ConsoleSource::live)
            reload();
    });
    reload();
}

void ConsoleState::setSource(ConsoleSource source)
{
    if (assign(m_source, source))
        reload();
}

void ConsoleState::setFilter(ConsoleFilter filter)
{
    if (assign(m_filter, filter))
        refilter();
}

void ConsoleState::setThisConnectionOnly(bool only)
{
    if (assign(m_thisConnectionOnly, only))
        refilter();
}

void ConsoleState::setSearch(const QString &search)
{
    const QString previous = m_search;
    if (!assign(m_search, search))
        return;
    if (previous.isEmpty() || !search.startsWith(previous, Qt::CaseInsensitive))
        return refilter();
    // A longer search keeps a part of what the shorter one kept, as a keystroke does.
    std::erase_if(m_shown, [this](qsizetype i) { return !passes(m_entries[size_t(i)]); });
    emit changed();
}

void ConsoleState::reload()
{
    if (m_source == ConsoleSource::live) {
        m_load = {};
        m_entries = QueryLog::shared().entries();
        std::ranges::reverse(m_entries);
        refilter();
        return;
    }
    m_entries.clear();
    m_load = runInBackground(
        this, [] { return QueryLog::loadWrites(writeLimit); },
        [this](Outcome<std::vector<QueryLogEntry>> writes) {
            if (writes)
                m_entries = std::move(*writes);
            refilter();
        });
    refilter();
}

void ConsoleState::clearLive()
{
    QueryLog::shared().clear();
}

bool ConsoleState::passes(const QueryLogEntry &entry) const
{
    if (m_thisConnectionOnly && entry.connectionID != m_session.profile().id)
        return false;
    if (!m_search.isEmpty() && !entry.sql.contains(m_search, Qt::CaseInsensitive)
        && !entry.database.contains(m_search, Qt::CaseInsensitive))
        return false;
    switch (m_filter) {
    case ConsoleFilter::mine:
        return entry.origin != QueryOrigin::app;
    case ConsoleFilter::all:
        return true;
    case ConsoleFilter::writes:
        return entry.isWrite;
    case ConsoleFilter::errors:
        return entry.error.has_value();
    }
    return true;
}

void ConsoleState::refilter()
{
    m_shown.clear();
    for (qsizetype i = 0; i < std::ssize(m_entries); ++i) {
        if (passes(m_entries[size_t(i)]))
            m_shown.push_back(i);
    }
    emit changed();
}

void ConsoleState::openInQuery(const QueryLogEntry &entry)
{
    ConnectionSession *session =
        entry.connectionID == m_session.profile().id ? &m_session : m_app.session(entry.connectionID);
    if (!session) {
        m_app.showError("The connection “" + entry.connection + "” that ran this statement is gone.");
        return;
    }
    const QString note = "-- Not all of what ran: the log masked its secrets or cut it short. Put back what is "
                         "missing before running it.\n";
    QueryDocument &document = session->newQuery(entry.isAltered ? note + entry.sql : entry.sql);
    if (!entry.database.isEmpty())
        document.setSchema(entry.database);
    if (entry.isAltered)
        document.holdUntilEdited();
    if (session != &m_session) {
        if (session->state() == ConnectionSession::State::disconnected)
            m_app.open(session->profile());
        m_app.activate(*session, document.tab(), true);
    }
}

} // namespace tovra
