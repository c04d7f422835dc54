#pragma once

#include "Tovra/Model/AppModel.h"

#include <chrono>

// The scripted self-check: it drives the live interface, reports on standard error and ends the process. Switched on
// by TOVRA_UITEST, which names the check; main thread only.

namespace tovra::UITest {

/// Ends a check with this exit status. Thrown anywhere in a check; the dispatcher catches it.
struct Exit
{
    int code = 0;
};

/// Whether TOVRA_UITEST is set, whatever its value.
bool enabled();

/// Runs the check that TOVRA_UITEST names: the grid-edit check when it is empty, the keychain probe for a name that
/// begins with "keychain". An unknown name logs so and gives 2. Returns the exit status, or nothing when the check
/// hands the application back to the user.
std::optional<int> run(AppModel &app);

/// A check. It returns its exit status, or nothing to hand the application back; it may also end by `Exit`, or by an
/// `Error` (status 1).
using Check = std::function<std::optional<int>(AppModel &app)>;

/// The checks, by name.
const std::vector<std::pair<QString, Check>> &checks();
/// Whether the name is that of a check, or of the keychain probe.
bool isKnown(const QString &name);

/// Writes "UITEST <message>" and a line feed to standard error, in one write.
void log(const QString &message);

/// Sends one key press, such as "⌘S" or "↩", to the window, through the application, so that shortcuts and menus
/// see it first. Does not wait for its effects.
void key(QWidget *window, const char *glyphs);

/// Double-clicks the cell of the window's first data grid, types the text over its editor and presses Return.
/// False, after "no grid" or "no column N", or silently when no editor opened.
bool editCell(QWidget *window, int column, int row, const QString &text);

/// The output folder that TOVRA_UITEST_OUT names, created with its parents. Without it, `Exit{1}`.
QString outputFolder();
/// The same folder for a scenario that only takes pictures when it is given one: nothing when it is not set.
std::optional<QString> optionalOutputFolder();
/// The scenario frame: the output folder, the first saved profile opened, and 2.5 seconds. `Exit{1}` when there is
/// no folder or no profile.
QString beginScenario(AppModel &app);

/// Lets the interface run for that long.
void pause(double seconds);
/// Lets the interface run until the condition holds, for at most 20 seconds; tells whether it came.
bool awaitState(const std::function<bool()> &condition);

/// Runs one statement on the session's connection, in that database if one is given, and waits for the answer for
/// at most 20 seconds. Throws what the server said, or that no answer came.
QueryResult ask(ConnectionSession &session, const QString &sql, const std::optional<QString> &database = {});

/// Runs blocking work on a thread of its own and waits for it, at most 20 seconds; nothing when it didn't end.
template <class Work>
auto awaitWork(Work work) -> std::optional<Outcome<decltype(work())>>
{
    auto outcome = std::make_shared<std::optional<Outcome<decltype(work())>>>();
    Task task = runInBackground(qApp, std::move(work), [outcome](auto done) { *outcome = std::move(done); });
    awaitState([&outcome] { return outcome->has_value(); });
    if (!outcome->has_value())
        task.stop();
    return *outcome;
}

/// The first row's cell in that column; nothing for NULL, or when there is no such cell.
std::optional<QString> cell(const QueryResult &result, qsizetype column = 0);

/// The session of that profile, once it is connected; `Exit{1}` when it has none.
ConnectionSession &connectedSession(AppModel &app, const ConnectionProfile &profile);
/// Makes the database current and waits until it is.
void useDatabase(ConnectionSession &session, const QString &database);
/// The main window; `Exit{1}` when there is none.
QWidget *requiredMainWindow();
/// Queues a key press at the end of the event queue, for whatever has the focus in the window once it is handled:
/// it takes effect when the check next waits.
void queueKey(QWidget *window, Qt::Key key, const QString &text = {});

/// The active session, which must be connected to the profile that was opened; else logs why and `Exit{1}`.
ConnectionSession &openedSession(AppModel &app, const ConnectionProfile &opened);

// The text forms of log lines.
QString flag(bool value);
/// ["a", "b\"c"]: quoted, with backslashes before quotes and backslashes, and \t \n \r escaped.
QString list(const QStringList &texts);
QString numbers(const std::vector<int> &values);

} // namespace tovra::UITest
