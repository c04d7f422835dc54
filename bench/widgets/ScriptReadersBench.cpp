#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Query/AIPanel.h"
#include "bench/Benchmark.h"
#include "tests/support/ScriptedProvider.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

namespace tovra::bench {

namespace {

constexpr std::pair<const char *, qsizetype> sizes[] = {
    {"1mb", 1'000'000}, {"10mb", 10'000'000}, {"100mb", 100'000'000}};

/// A query tab's editor on screen beside its assistant, which is on.
struct ShownEditor
{
    /// Once the text is in, unless it is to be shown while it still goes in.
    explicit ShownEditor(const QString &text, bool awaitsLoad = true) : document(session.newQuery(text))
    {
        app.setAI(provider.config());
        window.setStretchFactor(0, 1);
        test::showWindow(window, {1280, 800});
        editor->setFocus();
        if (awaitsLoad)
            await([&] { return !editor->isLoading(); });
    }

    static void await(const std::function<bool()> &condition)
    {
        if (!drive::waitFor(condition, std::chrono::minutes(5)))
            throw Error("The editor didn't settle.");
    }

    /// The longest that the window waits while the keys are typed one after another at the offset.
    double longestKeys(qsizetype at, const QStringList &keys)
    {
        editor->setCaret(at);
        test::settle();
        await([&] { return !editor->textView().isReadingAhead(); });
        return longestKeys(keys);
    }

    /// The same where the caret is.
    static double longestKeys(const QStringList &keys)
    {
        qsizetype count = 0;
        return longestStall([&] {
            if (count == keys.size())
                return false;
            const QString &key = keys[count++];
            key.size() == 1 ? test::type(key) : test::press(key.toUtf8());
            return true;
        });
    }

    test::ScriptedProvider provider{{{"It reads one row.\n```sql\nSELECT 'replaced'\n```"}}};
    AppModel app;
    ConnectionSession session{ConnectionProfile{.name = "Bench"}};
    QueryDocument &document;
    QueryEditor *editor = new QueryEditor(document);
    AIPanel *panel = new AIPanel(app, document, *editor);
    Splitter window{Qt::Horizontal, {editor, panel}};
};

/// A poll for `longestStall` that delivers one click at a time at the point, found at the first, as the window system
/// does: each a step of its own, with none of what the one before left to do done in between. It then asks `then`.
std::function<bool()> clicks(QWidget *target, const std::function<QPoint()> &at, int count,
                             const std::function<bool()> &then)
{
    return [=, point = QPoint(), delivered = 0]() mutable {
        if (delivered == count)
            return then();
        if (delivered == 0)
            point = at();
        // The second press of a double click comes as one.
        if (delivered++ == 1) {
            QTest::mouseDClick(target, Qt::LeftButton, {}, point);
            QTest::mouseRelease(target, Qt::LeftButton, {}, point);
        } else {
            QTest::mouseClick(target, Qt::LeftButton, {}, point);
        }
        return true;
    };
}

/// Polls for what a step left to do, for some rounds of the event loop.
std::function<bool()> aMoment()
{
    return [polls = 0]() mutable { return ++polls < 20; };
}

/// Keys that put a character in and take it out again, among white space.
const QStringList inAndOut{"x", "Backspace", " ", "y", "Backspace", "Return", "Backspace", "z", "Backspace"};

// A script that is all white space, or white space up to a statement at its end, or a statement followed by one
// line of white space, while the assistant is open, which asks after each key whether there is a query to ask about:
// the longest that the window waits for a key and once the typing pauses, and the longest that the question takes
// after a key.
const Benchmark blankScript("blank-script", [] {
    const QString line = QString(" ").repeated(79) + "\n";
    for (const auto &[size, length] : sizes) {
        const QString blank = line.repeated(int(length / line.size()));
        for (const auto &[kind, text] : {std::pair("", blank),
                                         {"-start", blank + "SELECT 1;"},
                                         {"-end", "SELECT 1" + QString(" ").repeated(length)}}) {
            const QString name = QString("blank-script-") + size + kind;
            ShownEditor shown(text);
            report(name + "-key", shown.longestKeys(length / 2, inAndOut), "ms", 16);
            // Once the typing pauses, the statement at the caret is read again and its box drawn.
            int polls = 0;
            report(name + "-pause",
                   longestStall([&] { return shown.editor->textView().isReadingAhead() || ++polls < 100; }), "ms", 16);
            std::vector<double> asked;
            for (const QString &key : inAndOut) {
                key.size() == 1 ? test::type(key) : test::press(key.toUtf8());
                asked.push_back(milliseconds([&] { shown.document.isBlank(); }));
            }
            report(name + "-is-blank", std::ranges::max(asked), "ms", 16);
            if (shown.document.isBlank() != QString(kind).isEmpty())
                throw Error("The script isn't told blank as it is.");
        }
    }
});

// A statement followed by a long run of spaces, with a blank line and a word that can start a statement before the
// run, or with another statement after a run that holds no line feed: the longest that the window waits for a key in
// the middle of the run, and once the typing pauses.
const Benchmark statementGap("statement-gap", [] {
    for (const auto &[size, length] : sizes) {
        const QString spaces = QString(" ").repeated(length);
        for (const auto &[kind, text] : {std::pair("-word", "SELECT 1\n\nSELECT" + spaces),
                                         {"-with", "SELECT 1\n\nWITH" + spaces},
                                         {"-no-line-feed", "SELECT 1;" + spaces + "SELECT 2;"}}) {
            const QString name = QString("statement-gap-") + size + kind;
            ShownEditor shown(text);
            report(name + "-key", shown.longestKeys(length / 2, inAndOut), "ms", 16);
            int polls = 0;
            report(name + "-pause",
                   longestStall([&] { return shown.editor->textView().isReadingAhead() || ++polls < 100; }), "ms", 16);
            if (shown.document.text() != QString(text).insert(length / 2, u' '))
                throw Error("The keys didn't go in.");
        }
    }
});

// A pinned query tab whose editor holds a long script, with LF or CR LF line ends: the longest that the window
// waits while the pins are saved, as every ten seconds, after an edit and without one, and for the key after that.
const Benchmark pinnedScript("pinned-script", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        for (const auto &[ends, lineEnd] : {std::pair("lf", "\n"), {"crlf", "\r\n"}}) {
            const QString name = QString("pinned-script-") + size + "-" + ends;
            const QString text = QString(statement).replace("\n", lineEnd).repeated(int(length / statement.size()));
            ShownEditor shown(text);
            shown.session.togglePin(shown.document.tab());
            shown.editor->setCaret(text.size() / 2);
            const auto save = [&](const char *typed) {
                test::type(typed);
                test::settle();
                int polls = 0;
                // For as long as a copy of the text may go on between events, and a worker put its breaks in.
                const double saving = longestStall([&] {
                    if (polls == 0)
                        shown.session.savePinnedTabsInPassing();
                    return ++polls < 100;
                });
                return std::pair(saving, milliseconds([] { test::type("8"); }));
            };
            save("7");
            const auto [saving, key] = save("7");
            report(name + "-save", saving, "ms", 16);
            report(name + "-key-after", key, "ms", 16);
            save("");
            report(name + "-save-unchanged", save("").first, "ms", 16);
            ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::minutes(5));
            if (!shown.document.text().contains("78788"))
                throw Error("The keys didn't go in.");
            shown.session.togglePin(shown.document.tab());
            ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::minutes(5));
        }
    }
});

// A long script saved as a query, with the caret in its middle: the longest that the window waits from the save until
// the query is stored, and for a key typed after that.
const Benchmark savedScript("saved-script", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;";
    for (const auto &[size, length] : sizes) {
        const QString name = QString("saved-script-") + size;
        const QString text = (statement + "\n").repeated(int(length / (statement.size() + 1))) + statement;
        ShownEditor shown(text);
        // The gap of the content is at the caret once a key has gone in there, as it is while one types.
        shown.longestKeys(text.size() / 2, {"7"});
        test::settle();
        const qsizetype stored = shown.app.snippets().size();
        int polls = 0;
        report(name + "-save", longestStall([&] {
                   if (polls++ == 0)
                       saveQuery(&shown.window, shown.app, shown.document);
                   else if (polls == 2)
                       test::click(test::topSheet(), "Save");
                   return test::topSheet() || qsizetype(shown.app.snippets().size()) == stored;
               }),
               "ms", 100);
        report(name + "-key-after", milliseconds([] { test::type("8"); }), "ms", 16);
        const QString saved = QString(text).insert(text.size() / 2, u'7');
        if (shown.app.snippets().back().sql != saved
            || shown.document.text() != QString(saved).insert(text.size() / 2 + 1, u'8'))
            throw Error("The query saved isn't the text as it was.");
        shown.app.shutDown();
        Snippet::store().save({});
    }
});

// A long script, just edited in its middle, that a saved query is inserted into from the library's popover: the
// longest that the window waits from the Return that inserts it until it is in and shown, and for a key typed after
// that.
const Benchmark libraryInsert("library-insert", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        const QString name = QString("library-insert-") + size;
        const QString text = statement.repeated(int(length / statement.size()));
        ShownEditor shown(text);
        shown.longestKeys(text.size() / 2, {"7"});
        shown.app.setSnippets({{.name = "Scratch", .sql = "SELECT 42"}});
        showQueryLibrary(
            shown.editor, shown.app, shown.document, [](const QString &) {}, LibraryTab::saved);
        test::type("Scratch");
        test::settle();
        int polls = 0;
        report(name, longestStall([&] {
                   if (polls++ == 0)
                       test::press("Return");
                   // And while the view catches up with the caret behind it.
                   return test::topPopover() || shown.editor->isLoading() || polls < 100;
               }),
               "ms", 100);
        report(name + "-key-after", milliseconds([] { test::type("8"); }), "ms", 16);
        if (!shown.document.text().endsWith("\n\nSELECT 428"))
            throw Error("The saved query wasn't inserted.");
    }
});

// A long script of short statements, one of which the assistant is asked to explain: the longest that the window
// waits from the question until the reply offers to replace the statement, which it finds in the script again; for
// Replace and Insert, and for Replace once the caret has moved out of the statement, which is then looked for again.
const Benchmark askedStatement("asked-statement", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        const QString text = statement.repeated(int(length / statement.size())) + "SELECT 'the one asked about';\n"
                             + statement.repeated(int(length / statement.size()));
        const QString name = QString("asked-statement-") + size;
        for (const bool movesCaret : {false, true}) {
            ShownEditor shown(text);
            shown.editor->setCaret(text.indexOf("'the one") + 2);
            test::settle();
            const auto offersReplace = [&] { return test::visibleText(shown.panel).contains("Replace Query"); };
            int polls = 0;
            const double asking = longestStall([&] {
                if (polls++ == 0)
                    test::click(shown.panel, "aiExplain");
                return !offersReplace();
            });
            // Until the new text is in.
            const auto taking = [&](const char *button) {
                polls = 0;
                const quint64 revision = shown.document.revision();
                return longestStall([&] {
                    if (polls++ == 0)
                        test::click(shown.panel, button);
                    return shown.document.revision() == revision || shown.editor->isLoading();
                });
            };
            const auto replaced = [&] {
                if (!shown.document.text().contains("SELECT 'replaced'") || shown.document.text().contains("'the one"))
                    throw Error("The statement asked about wasn't replaced.");
            };
            if (movesCaret) {
                // A search that the reply started may still end, and would look again for the moved caret.
                QElapsedTimer searches;
                searches.start();
                while (searches.elapsed() < 3000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                shown.editor->setCaret(text.size() / 4);
                test::settle();
                report(name + "-replace-after-caret-move", taking("Replace Query"), "ms", 100);
                replaced();
                continue;
            }
            report(name, asking, "ms", 100);
            report(name + "-replace", taking("Replace Query"), "ms", 100);
            replaced();
            report(name + "-insert", taking("Insert into Editor"), "ms", 100);
            if (!shown.document.text().endsWith("\n\nSELECT 'replaced'"))
                throw Error("The reply wasn't put in.");
        }
    }
});

// One statement of one long line, just edited: the longest that the window waits for a double click on a word, a
// triple click that selects the statement, a run of a few characters selected in it, and Select All then Copy until
// the clipboard is read.
const Benchmark longStatementClicks("long-statement-clicks", [] {
    const QString row = "1024, 'Ada', ";
    for (const auto &[size, length] : sizes) {
        const QString name = QString("long-statement-clicks-") + size;
        const QString text =
            "SELECT COUNT(*) FROM (SELECT 1 AS n) t WHERE n IN (" + row.repeated(int(length / row.size())) + "0);\n";
        ShownEditor shown(text);
        QueryEditor &editor = *shown.editor;
        SQLTextView &view = editor.textView();
        const qsizetype middle = text.indexOf("'Ada'", text.size() / 2) + 1;
        const auto afterAKey = [&](const std::function<void()> &input, const std::function<bool()> &busy) {
            editor.setCaret(middle);
            test::type("7");
            test::settle();
            int polls = 0;
            return longestStall([&] {
                if (polls++ == 0)
                    input();
                return busy();
            });
        };
        const auto atCaret = [&] { return view.cursorRect().center(); };
        report(name + "-double-click", afterAKey([] {}, clicks(view.viewport(), atCaret, 2, aMoment())), "ms", 16);
        // A click that a loaded machine delivers too late for a triple click selects nothing, and is not waited for.
        const auto isSelected = [&] { return view.selection().length() >= text.size() - 2; };
        const double tripleClick = afterAKey([] {}, clicks(view.viewport(), atCaret, 3, [&, polls = 0]() mutable {
                                                 return !isSelected() && ++polls < 500;
                                             }));
        if (!isSelected())
            throw Error("The triple click didn't select the statement.");
        report(name + "-triple-click", tripleClick, "ms", 16);
        QString ran;
        QObject::connect(&editor, &SQLEditor::runRequested, &editor, [&](const QString &sql) { ran = sql; });
        report(name + "-run-selection",
               afterAKey(
                   [&] {
                       test::press("⇧Right");
                       test::press("⇧Right");
                       test::press("⌘↩");
                   },
                   [&] { return ran.isEmpty(); }),
               "ms", 100);
        if (ran.size() != 2)
            throw Error("The selection didn't run: " + ran.left(40));
        // Until the clipboard's text is read: by a paste a moment after the Copy, once the text is made, and by one
        // at once, which waits for it.
        const auto copyThenRead = [&](std::chrono::milliseconds later) {
            QGuiApplication::clipboard()->clear();
            QElapsedTimer sinceCopy;
            QString read;
            const double stall = afterAKey(
                [&] {
                    test::press("⌘A");
                    test::press("⌘C");
                    sinceCopy.start();
                },
                [&] {
                    if (sinceCopy.elapsed() < later.count())
                        return true;
                    read = QGuiApplication::clipboard()->text();
                    return false;
                });
            if (read != editor.text())
                throw Error("Copy didn't put the script on the clipboard.");
            return stall;
        };
        report(name + "-select-all-copy", copyThenRead(std::chrono::milliseconds(500)), "ms", 100);
        report(name + "-select-all-copy-read-at-once", copyThenRead({}), "ms", 100);
        // A key in the middle at once after a Copy of all, while the text copied is still being made, which then
        // holds the script as it was copied.
        QGuiApplication::clipboard()->clear();
        test::press("⌘A");
        const QString copied = editor.text();
        view.copy();
        editor.setCaret(middle);
        report(name + "-select-all-copy-key", ShownEditor::longestKeys({"8"}), "ms", 16);
        if (QGuiApplication::clipboard()->text() != copied)
            throw Error("The clipboard didn't keep the script as copied.");
    }
});

// A script of short lines, copied whole while half of it is in: the longest that the window waits for Select All then
// Copy, and for the first key once all of it is in.
const Benchmark copyWhileLoading("copy-while-loading", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        const QString name = QString("copy-while-loading-") + size;
        const int count = int(length / statement.size());
        // The tab has the only hold on its text, as on a file that it opened.
        ShownEditor shown(statement.repeated(count), false);
        SQLTextView &view = shown.editor->textView();
        ShownEditor::await([&] { return view.buffer().contentLength() >= count * statement.size() / 2; });
        if (!shown.editor->isLoading())
            throw Error("The script was in before it was copied.");
        // What the selection holds as it is copied: the lines that go in later join it.
        qsizetype copied = 0;
        int polls = 0;
        const double copying = longestStall([&] {
            if (polls++ > 0)
                return false;
            test::press("⌘A");
            copied = view.selection().length();
            view.copy();
            return true;
        });
        ShownEditor::await([&] { return !shown.editor->isLoading(); });
        // The caret goes to the middle as a click would put it there, with the events that follow a click.
        shown.editor->setCaret(length / 2);
        test::settle();
        report(name + "-copy", copying, "ms", 100);
        report(name + "-key", ShownEditor::longestKeys({"8"}), "ms", 16);
        if (QGuiApplication::clipboard()->text() != statement.repeated(count).first(copied))
            throw Error("The clipboard didn't keep what was in when it was copied.");
    }
});

// A script of short lines, some ending in CR LF, half of which is dragged a line further on within the editor: the
// longest that the window waits from the start of the drag until the moved text is all in, and for the keys right
// after it.
const Benchmark dropMove("drop-move", [] {
    const QString statements = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n"
                               "SELECT 'a\r\nb' AS quoted, `x` FROM t WHERE id = 1;\r\n";
    for (const auto &[size, length] : sizes) {
        const QString name = QString("drop-move-") + size;
        const QString script = statements.repeated(int(length / statements.size()));
        ShownEditor shown(script);
        SQLTextView &view = shown.editor->textView();
        ScriptBuffer &buffer = view.buffer();
        const TextSpan moved{buffer.position(script.indexOf(u'\n', length / 4) + 1),
                             buffer.position(script.indexOf(u'\n', length * 3 / 4) + 1)};
        const QString dragged = buffer.text(moved);
        // The selection ends on screen, with the drop point on the line below it.
        view.select(moved);
        test::settle();
        const QPoint point = view.cursorRect().center() + QPoint(0, view.fontMetrics().lineSpacing());
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The drag starts, the pointer moves on for half a second, as a quick hand does, and lets go.
        std::unique_ptr<QMimeData> data;
        QElapsedTimer dragging;
        bool isDropped = false;
        const double dropping = longestStall([&] {
            if (!data) {
                data.reset(view.dragData());
                dragging.start();
                QDragEnterEvent enter(point, actions, data.get(), Qt::LeftButton, {});
                QApplication::sendEvent(view.viewport(), &enter);
            } else if (!dragging.hasExpired(500)) {
                QDragMoveEvent move(point, actions, data.get(), Qt::LeftButton, {});
                QApplication::sendEvent(view.viewport(), &move);
            } else if (!std::exchange(isDropped, true)) {
                QDropEvent drop(point, actions, data.get(), Qt::LeftButton, {});
                QApplication::sendEvent(view.viewport(), &drop);
            } else {
                return shown.editor->isLoading();
            }
            return true;
        });
        if (buffer.text(view.selection()) != dragged)
            throw Error("The moved text isn't selected where it was dropped.");
        report(name + "-drop", dropping, "ms", 100);
        // The caret goes behind the dropped text, and a character is typed there.
        report(name + "-key", ShownEditor::longestKeys({"Right", "8"}), "ms", 16);
    }
});

// A script of short lines: the longest that the window waits for a click that puts the caret on a line.
const Benchmark scriptClick("script-click", [] {
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        ShownEditor shown(statement.repeated(int(length / statement.size())));
        SQLTextView &view = shown.editor->textView();
        // As for a key, the script is read up to where the caret was put first.
        shown.editor->setCaret(length / 2);
        test::settle();
        ShownEditor::await([&] { return !view.isReadingAhead(); });
        const QPoint point = view.cursorRect().center() + QPoint(0, view.fontMetrics().lineSpacing());
        const double clicking = longestStall(clicks(
            view.viewport(), [point] { return point; }, 1, aMoment()));
        if (shown.editor->caret() <= length / 2)
            throw Error("The click didn't put the caret on the line below.");
        report(QString("script-click-") + size, clicking, "ms", 16);
    }
});

// Select All in one long statement and in a script of short lines, then a key: a character typed over it, Backspace,
// and the arrows that leave the selection at either end. The longest that the window waits for each, from the key
// until the text is all in and the view is done reading ahead.
const Benchmark selectAllKeys("select-all-keys", [] {
    const QString row = "1024, 'Ada', ";
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const auto &[size, length] : sizes) {
        for (const auto &[kind, text] :
             {std::pair("statement", "SELECT 1 FROM t WHERE n IN (" + row.repeated(int(length / row.size())) + "0);\n"),
              {"lines", statement.repeated(int(length / statement.size()))}}) {
            const QString name = QString("select-all-keys-") + size + "-" + kind;
            // The tab has the only hold on its text, as on a file that it opened.
            ShownEditor shown(QString(text.constData(), text.size()));
            QueryEditor &editor = *shown.editor;
            const auto settled = [&] { return !editor.isLoading() && !editor.textView().isReadingAhead(); };
            // A first edit, taken back, so that the measures start from a text that was edited.
            const auto undoUntil = [&](const QString &expected) {
                test::press("⌘Z");
                ShownEditor::await([&] { return settled() && editor.text().size() == expected.size(); });
                if (editor.text() != expected)
                    throw Error("Undo didn't put the script back.");
            };
            editor.setCaret(length / 2);
            test::type("7");
            undoUntil(text);
            const auto afterSelectAll = [&](const char *key, const QString &typed) {
                test::press("⌘A");
                test::settle();
                ShownEditor::await(settled);
                int polls = 0;
                return longestStall([&] {
                    if (polls++ == 0)
                        typed.isEmpty() ? test::press(key) : test::type(typed);
                    return !settled() || polls < 20;
                });
            };
            for (const auto &[key, end] : {std::pair("Right", text.size()), {"Left", qsizetype(0)}}) {
                report(name + "-" + QString(key).toLower(), afterSelectAll(key, {}), "ms", 16);
                if (editor.caret() != end || editor.textView().selection().length() != 0)
                    throw Error(QString("The arrow didn't leave the selection at its end: ") + key);
            }
            for (const auto &[key, typed, left] :
                 {std::tuple("type", QString("x"), QString("x")), {"backspace", QString(), QString()}}) {
                report(name + "-" + key, afterSelectAll("Backspace", typed), "ms", 16);
                if (editor.text() != left)
                    throw Error(QString("The key didn't take the place of all: ") + key);
                // Undo puts all of it back: an action, as the other measures of Undo have it.
                int polls = 0;
                report(name + "-" + key + "-undo", longestStall([&] {
                           if (polls++ == 0)
                               test::press("⌘Z");
                           return !settled() || polls < 20;
                       }),
                       "ms", 100);
                if (editor.text() != text)
                    throw Error("Undo didn't put the script back.");
            }
        }
    }
});

} // namespace

} // namespace tovra::bench
