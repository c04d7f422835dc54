#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"

namespace tovra::UITest {

namespace {

constexpr auto queryText = "select * from orders order by id desc limit 100\n"
                           "\n"
                           "select * from customers where email is not NULL order by id desc\n"
                           "\n"
                           "select status, count(*) from orders group by status\n"
                           "\n"
                           "\n"
                           "SELECT id, email,\n"
                           "  created_at\n"
                           "FROM customers";

QString errorText(const QueryDocument &document)
{
    return document.runner().error().value_or("-");
}

} // namespace

std::optional<int> paragraphs(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    QWidget &window = requireProductWindow();
    session.use("shop");
    awaitState([&session] { return session.schema() == "shop"; });

    session.newQuery(queryText);
    SQLEditor *editor = nullptr;
    awaitState([&] {
        for (SQLEditor *candidate : window.findChildren<SQLEditor *>()) {
            if (candidate->isVisible() && candidate->text() == queryText)
                editor = candidate;
        }
        return editor != nullptr;
    });
    if (!editor) {
        log("no editor holds the query");
        return 1;
    }
    editor->textView().setFocus();
    editor->setCaret(QString(queryText).indexOf("where email"));
    pause(0.4);

    key(&window, "⌘↩");
    pause(0.2);
    awaitRun(session.selectedQueryDoc());
    pause(1.0);
    if (const QueryDocument *document = session.selectedQueryDoc()) {
        QStringList statements;
        const QueryResults &results = document->runner().results();
        for (qsizetype index = 0; index < results.count(); ++index)
            statements << results.at(index).result().sql;
        log("ran: " + list(statements) + " error=" + errorText(*document));
    }
    window.grab().save(folder + "/paragraphs.png", "PNG");

    key(&window, "⇧⌘↩");
    pause(0.2);
    awaitRun(session.selectedQueryDoc());
    pause(1.0);
    if (const QueryDocument *document = session.selectedQueryDoc())
        log("run all: " + QString::number(document->runner().results().count())
            + " results, error=" + errorText(*document));
    return 0;
}

} // namespace tovra::UITest
