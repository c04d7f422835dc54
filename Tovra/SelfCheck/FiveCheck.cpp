#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/QueryResults.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Model/TransferRun.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Analysis/PlanAnalyzer.h"
#include "TovraCore/Platform/Settings.h"

namespace tovra::UITest {

namespace {

/// The shortest form that reads back the same, always with a fraction: 0.0, 12.5.
QString decimal(double value)
{
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString shorter = QString::number(value, 'g', precision);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    return text.contains('.') || text.contains('e') ? text : text + ".0";
}

} // namespace

std::optional<int> fiveFeatures(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const ConnectionProfile profile = session.profile();
    const QString folder = outputFolder();
    QWidget *window = requiredMainWindow();
    useDatabase(session, "shop");
    pause(0.5);

    // Query parameters: the sheet asks, Return runs with the remembered value.
    const QString parameterSQL = "SELECT id, status, total FROM orders WHERE status = :status ORDER BY id LIMIT 5";
    Settings::shared().setValue("param.status.text", "paid");
    app.setSnippets({Snippet{.name = "Orders by status", .sql = parameterSQL}});
    session.newQuery(parameterSQL);
    pause(0.8);
    key(window, "⌘↩");
    pause(1.0);
    Sheet *sheet = drive::topSheet();
    log("parameter sheet shown: " + flag(sheet));
    Snapshots::capture("params", folder);
    if (sheet) {
        key(sheet, "↩");
        pause(1.5);
    }
    log("sheet closed after Return: " + flag(!drive::topSheet()));
    if (QueryDocument *document = session.selectedQueryDoc()) {
        awaitState([document] { return !document->runner().running(); });
        QStringList statuses;
        const QueryResults &results = document->runner().results();
        if (results.count() > 0) {
            const QueryResult &rows = results.at(0).result();
            for (qsizetype row = 0; row < rows.rowCount(); ++row)
                statuses << rows.text(row, 1).value_or("");
        }
        const std::optional<QString> error = document->runner().error();
        log("ran with :status → " + list(statuses) + " error=" + error.value_or("-"));

        // The plan of a join, with its index advice, shown in the document.
        const QString join = "SELECT c.email, SUM(o.total) FROM orders o JOIN customers c ON c.id = o.customer_id "
                             "WHERE c.email = 'ada@example.com' GROUP BY c.email";
        try {
            const std::optional<QString> json = cell(ask(session, "EXPLAIN FORMAT=JSON " + join, "shop"));
            if (json) {
                QueryPlan plan = PlanAnalyzer::analyze(*json, join, "shop", &session.catalog());
                const auto refined = awaitWork([advice = plan.advice, profile] {
                    const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
                    return PlanAnalyzer::refine(advice, *client, 20'000);
                });
                if (refined && *refined)
                    plan.advice = **refined;
                QStringList advice;
                for (const IndexAdvice &each : plan.advice)
                    advice << each.sql;
                const qsizetype warnings = plan.warnings().size();
                document->setPlan(plan, join);
                log("plan: cost=" + decimal(plan.totalCost.value_or(0)) + " warnings=" + QString::number(warnings)
                    + " advice=" + list(advice));
            }
        } catch (const Error &error) {
            log("explain: " + error.message());
        }
        pause(1.0);
        Snapshots::capture("explain", folder);
    }

    // A JSON value in the value viewer.
    try {
        if (const std::optional<QString> profileJSON =
                cell(ask(session, "SELECT profile FROM customers WHERE id = 3", "shop"))) {
            const QString text = R"({"tier": 2, "tags": ["a", "b"], "address": {"city": "Malé", "zip": null}, )"
                                 R"("vip": true, "raw": )"
                                 + *profileJSON + '}';
            auto *viewer = new ValueViewer(
                window, {.name = "profile", .type = "json", .original = Cell::fromText(text), .editable = true},
                [](const std::optional<QString> &) {});
            viewer->setWindowTitle("JSON test");
            viewer->resize(700, 460);
            viewer->show();
            pause(1.0);
            viewer->grab().save(folder + "/json.png", "PNG");
            viewer->close();
        }
    } catch (const Error &error) {
        log("json: " + error.message());
    }

    // The dashboard while 40 statements arrive.
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    awaitWork([profile] {
        const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
        for (int round = 0; round < 40; ++round)
            client->query("SELECT COUNT(*) FROM shop.orders WHERE total > 100", 50'000);
        client->close();
    });
    pause(6.0);
    Snapshots::capture("dashboard", folder);

    // Two tables copied into another database of the same server, by a run of the transfer page's own kind.
    session.open({.kind = WorkspaceTab::Kind::transfer}, true);
    auto *run = new TransferRun({.source = profile,
                                 .sourceDB = "shop",
                                 .target = profile,
                                 .targetDB = "shop_copy",
                                 .tables = {"customers", "orders"},
                                 .existing = TransferPlan::Existing::replace});
    session.setTransfer(run);
    run->start();
    for (int poll = 0; poll < 60 && run->isRunning(); ++poll)
        pause(0.5);
    log("transfer: " + QString::number(run->result() ? run->result()->totalRows() : -1)
        + " rows, error=" + run->error().value_or("-"));
    pause(0.5);
    Snapshots::capture("transfer", folder);
    return 0;
}

} // namespace tovra::UITest
