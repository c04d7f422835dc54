#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/ObjectEditor/ObjectEditor.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/AppWindow.h"

using namespace tovra;

namespace {

/// A procedure or a view whose definition is about `size` bytes long, over many lines.
QString longDefinition(ObjectKind kind, qsizetype size)
{
    QString body;
    for (int n = 0; body.size() < size; ++n) {
        body += kind == ObjectKind::view ? QString("  %1SELECT %2 AS amount, 'parcel at the door' AS note\n")
                                               .arg(n == 0 ? "" : "UNION ALL ")
                                               .arg(n)
                                         : QString("  SET @total = @total + %1; -- the parcel at the door\n").arg(n);
    }
    return kind == ObjectKind::view ? "CREATE VIEW long_one AS\n" + body
                                    : "CREATE PROCEDURE long_one()\nBEGIN\n  SET @total = 0;\n" + body + "END";
}

/// The object editor on a definition: the longest that the window waits while it opens, for a key typed into it, and
/// for Revert.
void measure(ObjectKind kind, const QString &definition, const QString &name)
{
    {
        test::TestDatabase database;
        database.client().query(definition);
        test::AppWindow app(database.profile(), {1440, 900});
        const WorkspaceTab tab = WorkspaceTab::object(kind, database.name(), "long_one");
        ObjectDocument *document = nullptr;
        const double opening = bench::longestStall([&] {
            if (!document) {
                app.session().open(tab, true);
                document = &app.session().objectDoc(tab);
            }
            return !document->isLoaded();
        });
        auto *editor = test::find<SQLEditor>(app.page<ObjectEditor>());
        // A long definition goes into the editor between events, which takes no keys until it is in.
        const double filling = bench::longestStall([&] { return editor->isLoading(); });
        if (editor->text().size() < definition.size() / 2)
            throw Error("The definition didn't load: " + document->error().value_or(QString()));
        bench::report(name + "-open", std::max(opening, filling), "ms", 100);

        editor->setFocus();
        editor->setCaret(editor->text().indexOf("parcel"));
        std::vector<double> keys;
        for (const QChar key : QString("small"))
            keys.push_back(bench::milliseconds([&] { test::type(key); }));
        if (!document->isDirty() || !document->text().contains("smallparcel"))
            throw Error("The keys didn't reach the document.");
        bench::report(name + "-key", bench::median(keys), "ms", 16);
        bench::report(name + "-revert", bench::milliseconds([&] {
                          test::click(app.page<ObjectEditor>(), "revert");
                          test::settle();
                      }),
                      "ms", 100);
        if (document->isDirty())
            throw Error("Revert didn't give back the definition.");
    }
}

// At 1 MB, and at 10.
const bench::Benchmark objectEditor("object-editor", [] {
    for (const auto &[size, prefix] : {std::pair(1'000'000, "object-editor-"), {10'000'000, "object-editor-10mb-"}}) {
        for (const ObjectKind kind : {ObjectKind::procedure, ObjectKind::view})
            measure(kind, longDefinition(kind, size), prefix + rawValue(kind));
    }
});

// A procedure of 10,000 and of 100,000 lines.
const bench::Benchmark objectEditorLines("object-editor-lines", [] {
    for (const int lines : {10'000, 100'000}) {
        QString body;
        for (int n = 0; n < lines; ++n)
            body += QString("  SET @total = @total + %1;\n").arg(n);
        measure(ObjectKind::procedure,
                "CREATE PROCEDURE long_one()\nBEGIN\n  SET @total = 0;\n  -- the parcel\n" + body + "END",
                "object-editor-" + QString::number(lines) + "-lines");
    }
});

} // namespace
