#include "Tovra/SelfCheck/UITest.h"

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Kit/Keys.h"
#include "Tovra/SelfCheck/Input.h"

#include <QTest>

#include <unistd.h>

namespace tovra::UITest {

bool enabled()
{
    return qEnvironmentVariableIsSet("TOVRA_UITEST");
}

void log(const QString &message)
{
    const QByteArray line = "UITEST " + message.toUtf8() + '\n';
    for (qsizetype written = 0; written < line.size();) {
        const ssize_t count = ::write(STDERR_FILENO, line.constData() + written, size_t(line.size() - written));
        if (count <= 0)
            return;
        written += count;
    }
}

void key(QWidget *window, const char *glyphs)
{
    const QKeyCombination keys = keySequences(glyphs).value(0)[0];
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    const bool types = keys.key() == Qt::Key_Return || keys.key() == Qt::Key_Space || keys.key() == Qt::Key_Tab;
    const QString text = types ? QString(QChar(QTest::keyToAscii(keys.key()))) : QString();
    QTest::sendKeyEvent(QTest::Click, target, keys.key(), text, keys.keyboardModifiers());
}

bool editCell(QWidget *window, int column, int row, const QString &text)
{
    auto *grid = window ? drive::findVisible<DataGrid>(window) : nullptr;
    if (!grid) {
        log("no grid");
        return false;
    }
    if (column < 0 || !grid->model() || column >= grid->model()->columnCount()) {
        log("no column " + QString::number(column));
        return false;
    }
    grid->scrollTo(grid->model()->index(row, column));
    drive::doubleClick(grid, grid->cellRect({row, column}).center());
    pause(0.4);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || editor->objectName() != "cellEditor")
        return false;
    editor->selectAll();
    editor->insert(text);
    key(window, "↩");
    pause(0.4);
    return true;
}

std::optional<QString> optionalOutputFolder()
{
    if (!qEnvironmentVariableIsSet("TOVRA_UITEST_OUT"))
        return std::nullopt;
    const QString folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
    QDir().mkpath(folder);
    return folder;
}

QString outputFolder()
{
    if (std::optional<QString> folder = optionalOutputFolder())
        return *folder;
    throw Exit{1};
}

QString beginScenario(AppModel &app)
{
    const QString folder = outputFolder();
    if (app.connections().empty())
        throw Exit{1};
    app.open(app.connections().front());
    pause(2.5);
    return folder;
}

void pause(double seconds)
{
    drive::wait(std::chrono::milliseconds(qRound64(seconds * 1000)));
}

bool awaitState(const std::function<bool()> &condition)
{
    return drive::waitFor(condition);
}

QueryResult ask(ConnectionSession &session, const QString &sql, const std::optional<QString> &database)
{
    auto answer = std::make_shared<std::optional<Outcome<QueryResult>>>();
    Task task = session.run(
        qApp, Job{.database = database}, [sql](MySQLClient &client) { return client.query(sql, 50'000); },
        [answer](Outcome<QueryResult> outcome) { *answer = std::move(outcome); });
    if (!awaitState([&answer] { return answer->has_value(); }))
        throw Error("No answer came to " + sql);
    if (!**answer)
        throw Error((*answer)->error());
    return ***answer;
}

std::optional<QString> cell(const QueryResult &result, qsizetype column)
{
    return result.rowCount() > 0 && result.columnCount() > column ? result.text(0, column) : std::nullopt;
}

ConnectionSession &connectedSession(AppModel &app, const ConnectionProfile &profile)
{
    ConnectionSession *session = app.existingSession(profile.id);
    if (!session) {
        log("no session for " + profile.displayName());
        throw Exit{1};
    }
    awaitState([session] { return session->state() == ConnectionSession::State::connected; });
    return *session;
}

void useDatabase(ConnectionSession &session, const QString &database)
{
    session.use(database);
    awaitState([&] { return session.schema() == database; });
}

QWidget *requiredMainWindow()
{
    QWidget *window = drive::mainWindow();
    if (!window) {
        log("no window");
        throw Exit{1};
    }
    return window;
}

void queueKey(QWidget *window, Qt::Key key, const QString &text)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
}

ConnectionSession &openedSession(AppModel &app, const ConnectionProfile &opened)
{
    ConnectionSession *session = app.activeSession();
    if (!session || session->profile().id != opened.id) {
        log("the active connection is not " + opened.displayName());
        throw Exit{1};
    }
    if (!awaitState([session] { return session->state() == ConnectionSession::State::connected; })) {
        log("no connection to " + opened.displayName() + ": " + session->failure());
        throw Exit{1};
    }
    return *session;
}

QString flag(bool value)
{
    return value ? "true" : "false";
}

QString list(const QStringList &texts)
{
    QStringList quoted;
    for (QString text : texts) {
        text.replace('\\', "\\\\").replace('"', "\\\"").replace('\'', "\\'");
        text.replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
        quoted << '"' + text + '"';
    }
    return '[' + quoted.join(", ") + ']';
}

QString numbers(const std::vector<int> &values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return '[' + texts.join(", ") + ']';
}

} // namespace tovra::UITest
