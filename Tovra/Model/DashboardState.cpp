#include "Tovra/Model/DashboardState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

/// What one sample read. The lists are absent on the ticks that don't read them.
struct DashboardState::Tick
{
    StatusSample sample;
    std::vector<TextRow> longRunning;
    bool isHeavy = false;
    std::optional<std::vector<TopQuery>> top;
    DigestState digestState = DigestState::unread;
    std::vector<TableSize> tables;
    std::optional<QMap<QString, QString>> replica;
};

DashboardState::DashboardState(ConnectionSession &session, QObject *parent)
    : QObject(parent), m_session(session), m_actions(session.profile())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &DashboardState::takeSample);
    start();
}

void DashboardState::setPaused(bool paused)
{
    if (!assign(m_paused, paused))
        return;
    if (paused) {
        // What shows holds still from here: the answer of a sample under way is dropped, and once that sample is
        // over the run's connection closes.
        m_timer.stop();
        ++m_run;
        m_sample.detach();
        m_polling.reset();
    } else {
        start();
    }
    emit changed();
}

void DashboardState::start()
{
    m_polling = std::make_unique<SideConnection>(m_session.profile());
    m_previous.reset();
    m_tick = 0;
    ++m_run;
    takeSample();
}

void DashboardState::takeSample()
{
    if (!m_polling)
        return;
    const auto read = [isHeavy = m_tick % heavyEvery == 0](MySQLClient &client) {
        Tick tick{.isHeavy = isHeavy};
        try {
            tick.sample = ServerMetrics::sample(client);
        } catch (const std::exception &error) {
            throw Error("Lost the dashboard connection: " + errorText(error));
        }
        try {
            tick.longRunning = ServerMetrics::longRunning(client, 5);
        } catch (const std::exception &) {
        }
        if (!isHeavy)
            return tick;
        try {
            tick.top = ServerMetrics::topQueries(client, 15);
        } catch (const std::exception &) {
        }
        if (tick.top) {
            tick.digestState = DigestState::listed;
        } else {
            std::optional<QString> enabled;
            try {
                enabled = client.scalar("SELECT @@performance_schema");
            } catch (const std::exception &) {
            }
            tick.digestState = enabled == "0" ? DigestState::switchedOff : DigestState::refused;
        }
        try {
            tick.tables = ServerMetrics::largestTables(client, 12);
        } catch (const std::exception &) {
        }
        try {
            tick.replica = ServerMetrics::replication(client);
        } catch (const std::exception &) {
        }
        return tick;
    };
    m_sample = m_polling->run(this, QueryOrigin::app, read, [this, run = m_run](Outcome<Tick> tick) {
        if (run == m_run)
            publish(std::move(tick));
    });
}

void DashboardState::publish(Outcome<Tick> tick)
{
    if (!tick) {
        if (!tick.wasStopped())
            m_error = tick.error();
        m_polling.reset(); // the run is over until the user pauses and resumes
        emit changed();
        return;
    }
    if (m_previous) {
        m_rates = ServerMetrics::rates(*m_previous, tick->sample);
        m_history.push_back({tick->sample.date, m_rates->queriesPerSecond, m_rates->threadsRunning});
        if (std::ssize(m_history) > historyLength)
            m_history.erase(m_history.begin(), m_history.end() - historyLength);
    }
    m_previous = tick->sample;
    m_long = std::move(tick->longRunning);
    if (tick->isHeavy) {
        m_top = tick->top.value_or(std::vector<TopQuery>());
        m_digestState = tick->digestState;
        m_tables = std::move(tick->tables);
        m_replica = std::move(tick->replica);
    }
    m_ownIDs = MySQLClient::ownConnectionIDs(m_session.profile());
    m_error.reset();
    ++m_tick;
    emit changed();
    if (!m_paused)
        m_timer.start();
}

void DashboardState::stopStatement(const QString &id)
{
    bool isNumber = false;
    const qint64 number = id.toLongLong(&isNumber);
    if (!isNumber)
        return;
    const auto kill = [number](MySQLClient &client) { client.query("KILL QUERY " + QString::number(number)); };
    m_actions.run(this, QueryOrigin::action, kill, [](Outcome<>) {}).detach();
}

} // namespace tovra
