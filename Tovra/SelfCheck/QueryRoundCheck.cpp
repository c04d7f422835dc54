#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/QueryResults.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Platform/Settings.h"

namespace tovra::UITest {

std::optional<int> queryRound(AppModel &app)
{
    const std::optional<QString> folder = optionalOutputFolder();
    Settings::shared().set(Preferences::editorFontSize, 18.0);
    Settings::shared().set(Preferences::appTextScale, 1.3);
    Settings::shared().set(Preferences::bulkWriteThreshold, 2);
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.5);
    ConnectionSession &session = openedSession(app, profile);
    useDatabase(session, "shop");
    QWidget *window = requiredMainWindow();

    const auto runAll = [&](const QString &text) -> QueryDocument * {
        session.newQuery(text);
        pause(0.8);
        key(window, "⇧⌘↩");
        pause(1.5);
        QueryDocument *document = session.selectedQueryDoc();
        if (document)
            awaitState([document] { return !document->runner().running(); });
        return document;
    };
    const auto dismissConfirmation = [&] {
        Sheet *sheet = drive::topSheet();
        if (sheet)
            sheet->reject();
        pause(0.5);
        return flag(sheet);
    };

    QueryDocument *both =
        runAll("select * from orders order by id desc;\n\n\nselect * from activity_log order by id desc;");
    QStringList sizes;
    if (both) {
        for (qsizetype index = 0; index < both->runner().results().count(); ++index)
            sizes << QString::number(both->runner().results().at(index).result().rowCount()) + " rows";
    }
    log("two statements → " + QString::number(sizes.size()) + " results: " + list(sizes));
    if (folder)
        Snapshots::capture("results", *folder);
    runAll("UPDATE orders SET total = total + 1");
    log("UPDATE without WHERE → confirmation shown: " + dismissConfirmation());
    runAll("DELETE FROM orders WHERE id > 0");
    log("DELETE est. 3 rows (threshold 2) → confirmation shown: " + dismissConfirmation());

    QString row = "nil";
    try {
        const QueryResult check = ask(session, "SELECT SUM(total), COUNT(*) FROM shop.orders");
        if (check.rowCount() > 0) {
            QStringList cells;
            const std::vector<TextRow> rows = check.textRows();
            for (const std::optional<QString> &cell : rows.front())
                cells << cell.value_or("NULL");
            row = cells.join(", ");
        }
    } catch (const Error &error) {
        log("check query: " + error.message());
    }
    log("orders untouched: " + row + "  (expect 60.00, 3)");
    return 0;
}

} // namespace tovra::UITest
