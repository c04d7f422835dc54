#include "TovraCore/MySQLShell/ShellProgress.h"

#include <QRegularExpression>

namespace tovra {

namespace {

struct Phase
{
    const char *sign;
    const char *title;
};

constexpr Phase announcements[] = {
    {"Acquiring global read lock", "Locking for a consistent snapshot"},
    {"Gathering information", "Gathering information"},
    {"Writing global DDL", "Writing schema"},
    {"Writing schema metadata", "Writing schema"},
    {"Writing DDL", "Writing schema"},
    {"Running data dump", "Dumping data"},
    {"Starting data dump", "Dumping data"},
    {"Executing common preamble", "Preparing target"},
    {"Executing DDL", "Creating tables"},
    {"Loading DDL", "Creating tables"},
    {"Starting data load", "Loading data"},
    {"Building indexes", "Building indexes"},
    {"Recreating indexes", "Building indexes"},
    {"Analyzing tables", "Analyzing tables"},
    {"Executing common postamble", "Finishing"},
    {"Resuming load", "Resuming previous restore"},
    {"Checking for pre-existing objects", "Checking target"},
};

constexpr Phase verbs[] = {{"dumping", "Dumping data"},
                           {"loading", "Loading data"},
                           {"indexing", "Building indexes"},
                           {"chksum", "Verifying checksums"},
                           {"importing", "Importing rows"}};

} // namespace

bool ProgressParser::consume(const QString &line)
{
    const QString text = line.trimmed();
    return readProgress(text) || readPhase(text);
}

bool ProgressParser::readProgress(const QString &line)
{
    static const QRegularExpression progressLine(R"(^(?:(\d+) thds? (\w+)\s+\S?\s*)?(\d{1,3})% \(([^)]*)\)(.*)$)");
    static const QRegularExpression rate(R"([\d.]+ ?[KMGT]?B/s)");
    static const QRegularExpression tables(R"(\d+ / \d+ tables(?: and \d+ / \d+ partitions)? done)");

    const QRegularExpressionMatch match = progressLine.match(line);
    if (!match.hasMatch())
        return false;

    if (match.hasCaptured(1)) {
        bool fits = false;
        const int threads = match.captured(1).toInt(&fits);
        m_state.threads = fits ? std::optional(threads) : std::nullopt;
    }
    m_state.fraction = std::min(match.captured(3).toInt() / 100.0, 1.0);
    m_state.detail = match.captured(4);
    if (const auto found = rate.match(match.captured(5)); found.hasMatch())
        m_state.throughput = found.captured();
    if (const auto found = tables.match(match.captured(5)); found.hasMatch())
        *m_state.detail += " · " + found.captured();

    // The loading display goes on while the indexes are built.
    const QString verb = match.captured(2);
    const bool keepsPhase = verb == "loading" && m_state.phase == "Building indexes";
    for (const Phase &phase : verbs) {
        if (verb == phase.sign && !keepsPhase)
            m_state.phase = phase.title;
    }
    return true;
}

bool ProgressParser::readPhase(const QString &line)
{
    for (const Phase &phase : announcements) {
        if (line.contains(QLatin1StringView(phase.sign)))
            return std::exchange(m_state.phase, phase.title) != phase.title;
    }
    return false;
}

} // namespace tovra
