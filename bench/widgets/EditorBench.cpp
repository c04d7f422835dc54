#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace tovra::bench {

namespace {

QString script(qsizetype length, const char *lineEnd)
{
    const QString statement = QString("-- Who ordered what?\nSELECT o.id, c.email, SUM(o.total) AS spent, 'a;b'\n"
                                      "FROM orders o JOIN customers c ON c.id = o.customer_id /* note */\n"
                                      "WHERE (o.total > 10.5 AND `status` = 'paid');\n\n")
                                  .replace("\n", lineEnd);
    return statement.repeated(length / statement.size());
}

/// Lets the window run while the editor loads or reads ahead, which is measured apart.
void waitWhile(const std::function<bool()> &busy)
{
    if (!drive::waitFor([&] { return !busy(); }, std::chrono::minutes(5)))
        throw Error("The editor didn't settle.");
}

/// A key from the press until it is on screen.
double keystroke(QChar key)
{
    return milliseconds([&] { test::type(key); });
}

double slowestKeystroke(ConnectionSession &session, const QString &text)
{
    QueryEditor editor(*new QueryDocument(session, text, session.schema(), 1));
    test::showWindow(editor);
    editor.setFocus();
    waitWhile([&] { return editor.isLoading(); });

    // Each key counts with its median over several statements, since a busy machine interrupts single ones.
    const QString typed = "SELECT o.to, 'x' FROM orders o JOIN cu";
    std::vector<std::vector<double>> times(typed.size());
    for (int round = 0; round < 7; ++round) {
        editor.setCaret(editor.text().indexOf("-- Who", editor.caret() > 0 ? editor.caret() + 400 : text.size() / 2));
        test::settle();
        waitWhile([&] { return editor.textView().isReadingAhead(); });
        for (qsizetype i = 0; i < typed.size(); ++i)
            times[i].push_back(keystroke(typed[i]));
        if (!editor.textView().completer().isOpen())
            throw Error("Completion did not take part.");
    }
    return std::ranges::max(times | std::views::transform(median));
}

/// The longest that the window waits while many keys are typed one after another from the offset on, from as soon as
/// the caret is shown there: a step that now and then reads or copies all of the script stands out. What the view
/// reads ahead meanwhile, a slice at a time, counts by its slices.
double slowestOfManyKeys(QueryEditor &editor, qsizetype at)
{
    editor.setCaret(at);
    test::settle();
    const QString typed = "7,8";
    int count = 0;
    return longestStall([&] {
        if (count == 300)
            return false;
        test::type(typed[count++ % typed.size()]);
        return true;
    });
}

/// The sizes of script that the long-script benchmarks measure, named "<prefix>-1mb" and so on: the first `count`.
std::vector<std::pair<QString, qsizetype>> scriptSizes(const QString &prefix, int count = 3)
{
    std::vector<std::pair<QString, qsizetype>> sizes;
    for (qsizetype megabytes = 1; int(sizes.size()) < count; megabytes *= 10)
        sizes.emplace_back(prefix + '-' + QString::number(megabytes) + "mb", megabytes * 1'000'000);
    return sizes;
}

/// Reports what a step grew the memory by, per byte of the script's text in memory.
void reportMemoryPerText(const QString &name, double grownMB, const QString &text, double limit)
{
    report(name + "-memory", grownMB * 1024 * 1024 / double(text.size() * 2), "x-text", limit);
}

const Benchmark typing("typing", [] {
    test::TestDatabase database;
    database.loadSample();
    test::AppWindow app(database.profile());
    report("typing", slowestKeystroke(app.session(), script(1'000'000, "\n")), "ms", 16);
    report("typing-crlf", slowestKeystroke(app.session(), script(1'000'000, "\r\n")), "ms", 16);
});

// A key costs the same whatever the size of the script, also the first keys after it opens.
const Benchmark typingLarge("typing-large", [] {
    test::TestDatabase database;
    database.loadSample();
    test::AppWindow app(database.profile());
    for (const auto &[name, size] : scriptSizes("typing")) {
        report(name, slowestKeystroke(app.session(), script(size, "\n")), "ms", 16);
        // The tab has the only hold on its text, as on a file that it opened.
        QueryDocument document(app.session(), script(size, "\n"), app.session().schema(), 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        editor.setFocus();
        waitWhile([&] { return editor.isLoading(); });
        report(name + "-keys-max", slowestOfManyKeys(editor, size / 2), "ms", 16);
    }
});

/// Does the input and returns the longest that the window waits, from then until the text is still; throws unless the
/// editor then holds the text expected. The input comes while the wait is measured, so that the events served after
/// it count apart.
double waitUntilStill(const SQLEditor &editor, const std::function<void()> &input, const QString &expected,
                      const char *what)
{
    bool isDone = false;
    const double stall = longestStall([&] {
        if (!std::exchange(isDone, true))
            input();
        return editor.isFormatting() || editor.isLoading();
    });
    if (editor.text() != expected)
        throw Error(QString("%1 didn't give the text expected.").arg(what));
    return stall;
}

double pressUntilStill(const SQLEditor &editor, const char *keys, const QString &expected)
{
    return waitUntilStill(
        editor, [keys] { test::press(keys); }, expected, keys);
}

/// Serves events until a long change is going into the editor, a slice at a time.
void waitUntilGoingIn(const SQLEditor &editor)
{
    QElapsedTimer clock;
    clock.start();
    while (!editor.textView().buffer().isReplacing()) {
        if (clock.hasExpired(300'000))
            throw Error("No change went in by slices.");
        QCoreApplication::processEvents();
    }
}

// Format on a long script: the longest that the window waits, and what it costs in memory beside the text.
const Benchmark formatLarge("format-large", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("format")) {
        // The tab has the only hold on its text, as on a file that it opened.
        QueryDocument document(session, script(size, "\n"), {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        longestStall([&] { return editor.isLoading(); });
        double stall = 0;
        const double grownMB = peakMemoryGrowthMB([&] {
            document.postEditorCommand(EditorCommand::format);
            stall = longestStall([&] { return editor.isFormatting(); });
        });
        const QString text = script(size, "\n");
        if (editor.text() == text)
            throw Error("The script wasn't formatted.");
        report(name, stall, "ms", 100);
        reportMemoryPerText(name, grownMB, text, 8);

        // Rounds of Format, Undo and Redo: what each takes out of the document must not stay in its memory.
        const QString formatted(editor.text().constData(), editor.text().size());
        double roundStall = 0;
        const double roundsMB = peakMemoryGrowthMB([&] {
            for (int round = 0; round < 3; ++round) {
                roundStall = std::max(roundStall, pressUntilStill(editor, "⌘Z", text));
                document.postEditorCommand(EditorCommand::format);
                roundStall =
                    std::max(roundStall, longestStall([&] { return editor.isFormatting() || editor.isLoading(); }));
                roundStall = std::max(roundStall, pressUntilStill(editor, "⌘Z", text));
                roundStall = std::max(roundStall, pressUntilStill(editor, "⇧⌘Z", formatted));
            }
        });
        const QString rounds = QString(name).replace("format-", "format-rounds-");
        report(rounds, roundStall, "ms", 100);
        reportMemoryPerText(rounds, roundsMB, text, 8);
    }
});

/// A tab's editor with the script loaded in it, which takes the keys.
struct ShownScript
{
    ShownScript(ConnectionSession &session, const QString &text) : document(session, text, {}, 1), editor(document)
    {
        test::showWindow(editor);
        editor.setFocus();
        longestStall([this] { return editor.isLoading(); });
    }

    QueryDocument document;
    QueryEditor editor;
};

// Undo and Redo of Format on a long script: the longest that the window waits for each, from the key until the
// text is still, and what the two cost in memory beside the text. Then the same for steps asked for while a long
// one is still going in: Redo while Undo's text goes in, Undo and a new text while Format's does.
const Benchmark undoLarge("undo-large", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("undo")) {
        const QString text = script(size, "\n");
        ShownScript shown(session, text);
        auto &[document, editor] = shown;
        document.postEditorCommand(EditorCommand::format);
        longestStall([&] { return editor.isFormatting() || editor.isLoading(); });
        // A copy of its own, since one that shares the buffer's text would make the next edit copy all of it.
        const QString formatted(editor.text().constData(), editor.text().size());
        if (formatted == text)
            throw Error("The script wasn't formatted.");
        double undo = 0, redo = 0;
        const double grownMB = peakMemoryGrowthMB([&] {
            undo = pressUntilStill(editor, "⌘Z", text);
            redo = pressUntilStill(editor, "⇧⌘Z", formatted);
        });
        report(name, undo, "ms", 100);
        report(QString(name).replace("undo-", "redo-"), redo, "ms", 100);
        reportMemoryPerText(name, grownMB, text, 6);

        const QString suffix = name.sliced(name.indexOf(u'-'));
        test::press("⌘Z");
        waitUntilGoingIn(editor);
        report("redo-during-undo" + suffix, pressUntilStill(editor, "⇧⌘Z", formatted), "ms", 100);

        pressUntilStill(editor, "⌘Z", text);
        document.postEditorCommand(EditorCommand::format);
        waitUntilGoingIn(editor);
        report("undo-during-format" + suffix, pressUntilStill(editor, "⌘Z", text), "ms", 100);

        // As the object editor's Revert does, with the text it started with.
        document.postEditorCommand(EditorCommand::format);
        waitUntilGoingIn(editor);
        double setting = milliseconds([&] { editor.setText(text); });
        if (editor.text() != text)
            throw Error("The text set didn't read back at once.");
        setting = std::max(setting, longestStall([&] { return editor.isFormatting() || editor.isLoading(); }));
        if (editor.text() != text)
            throw Error("The text set didn't go in.");
        report("settext-during-format" + suffix, setting, "ms", 100);
        pressUntilStill(editor, "⌘Z", formatted);
    }
});

// Pasting a long script into a short one: the longest that the window waits for the paste and for its Undo, from the
// key until the text is still, and what the two cost in memory beside the text.
const Benchmark pasteLarge("paste-large", [] {
    ConnectionSession session({});
    const QString start = "SELECT 1;\n";
    for (const auto &[name, size] : scriptSizes("paste")) {
        QueryDocument document(session, start, {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        editor.setFocus();
        editor.setCaret(start.size());
        QGuiApplication::clipboard()->setText(script(size, "\n"));
        const QString pasted = start + script(size, "\n");
        double paste = 0, undo = 0;
        const double grownMB = peakMemoryGrowthMB([&] {
            paste = pressUntilStill(editor, "⌘V", pasted);
            undo = pressUntilStill(editor, "⌘Z", start);
        });
        QGuiApplication::clipboard()->clear();
        report(name, paste, "ms", 100);
        report(name + "-undo", undo, "ms", 100);
        reportMemoryPerText(name, grownMB, pasted, 6);
    }
});

// Edits of a long selection, half of the script: Cut, Delete, a key typed over it and a short paste over it. The
// longest that the window waits for each and for its Undo, from the key until the text is still.
const Benchmark selectionLarge("selection-large", [] {
    ConnectionSession session({});
    const QString pasted = "SELECT 2;";
    for (const auto &[name, size] : scriptSizes("selection")) {
        const QString text = script(size, "\n");
        // The tab has the only hold on its text, as on a file that it opened: the copy kept here to compare with
        // would make the first edit copy all of the tab's.
        ShownScript shown(session, QString(text.constData(), text.size()));
        QueryEditor &editor = shown.editor;
        const TextSpan selected{text.size() / 4, text.size() * 3 / 4};
        const auto without = [&](const QString &put) {
            return text.first(selected.start) + put + text.sliced(selected.end);
        };
        QGuiApplication::clipboard()->setText(pasted);
        const std::function<void()> cut = [] { test::press("⌘X"); }, erase = [] { test::press("Delete"); },
                                    type = [] { test::type("x"); }, paste = [] { test::press("⌘V"); };
        for (const auto &[edit, input, put] :
             {std::tuple("cut", cut, QString()), std::tuple("delete", erase, QString()),
              std::tuple("type", type, QString("x")), std::tuple("paste", paste, pasted)}) {
            editor.textView().select(selected);
            const QString figure = QString(name).insert(name.indexOf(u'-'), u'-' + QString(edit));
            report(figure, waitUntilStill(editor, input, without(put), edit), "ms", 100);
            report(figure + "-undo", pressUntilStill(editor, "⌘Z", text), "ms", 100);
            if (QString(edit) == "cut" && QGuiApplication::clipboard()->text().size() != selected.length())
                throw Error("Cut didn't copy the selection.");
            QGuiApplication::clipboard()->setText(pasted);
        }
        QGuiApplication::clipboard()->clear();
    }
});

/// The lines that a selection of the span reaches into, as the line keys take them: from the start of its first to
/// the end of its last.
TextSpan linesOf(const QString &text, TextSpan span)
{
    const qsizetype end = text.indexOf(u'\n', std::max(span.start, span.end - 1));
    return {text.lastIndexOf(u'\n', span.start - 1) + 1, end < 0 ? text.size() : end};
}

/// The text with each of those lines that isn't empty edited.
QString withLinesEdited(const QString &text, TextSpan span, const std::function<QString(const QString &)> &edit)
{
    const TextSpan lines = linesOf(text, span);
    QStringList edited = text.sliced(lines.start, lines.length()).split(u'\n');
    for (QString &line : edited)
        line = line.isEmpty() ? line : edit(line);
    return text.first(lines.start) + edited.join(u'\n') + text.sliced(lines.end);
}

qsizetype indentationOf(QStringView line)
{
    return std::ranges::find_if(line, [](QChar unit) { return unit != u' ' && unit != u'\t'; }) - line.begin();
}

// The keys that edit the lines of a long selection, half of the script's: Return, Tab, Shift+Tab and the comment key.
// The longest that the window waits for each and for its Undo, from the key until the text is still, and what the two
// cost in memory beside the text.
const Benchmark editKeysLarge("edit-keys-large", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("edit-keys")) {
        // Indented, so that Shift+Tab has something to take out.
        const QString text = script(size, "\n  ");
        // The tab has the only hold on its text, as on a file that it opened: the copy kept here to compare with
        // would make the first edit copy all of the tab's.
        ShownScript shown(session, QString(text.constData(), text.size()));
        QueryEditor &editor = shown.editor;
        const TextSpan selected{text.size() / 4, text.size() * 3 / 4};
        const qsizetype column = indentationOf(QStringView(text).sliced(linesOf(text, selected).start));
        const QString broken = text.first(selected.start) + '\n' + QString(column, u' ') + text.sliced(selected.end);
        const QString indented = withLinesEdited(text, selected, [](const QString &line) { return "  " + line; });
        const QString outdented = withLinesEdited(text, selected, [](const QString &line) {
            return line.sliced(std::min<qsizetype>(indentationOf(line), 2));
        });
        const QString commented = withLinesEdited(text, selected, [&](const QString &line) {
            return QString(line).insert(std::min(column, indentationOf(line)), "-- ");
        });
        for (const auto &[edit, keys, expected] :
             {std::tuple("return", "↩", broken), std::tuple("tab", "Tab", indented),
              std::tuple("backtab", "⇧Tab", outdented), std::tuple("comment", "⌘/", commented)}) {
            editor.textView().select(selected);
            const QString figure = QString(name).insert(name.lastIndexOf(u'-'), u'-' + QString(edit));
            double stall = 0, undo = 0;
            const double grownMB = peakMemoryGrowthMB([&] {
                stall = pressUntilStill(editor, keys, expected);
                undo = pressUntilStill(editor, "⌘Z", text);
            });
            report(figure, stall, "ms", 100);
            report(figure + "-undo", undo, "ms", 100);
            reportMemoryPerText(figure, grownMB, text, 8);
        }
    }
});

// Find as you type: the longest that the window waits for a key typed in the find field, and for the search it starts.
const Benchmark findLarge("find-large", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("find")) {
        // The word is rare, so that each search and count reads the whole script.
        QString text = script(size, "\n");
        text.append("SELECT needle;\n");
        QueryDocument document(session, text, {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        editor.setFocus();
        waitWhile([&] { return editor.isLoading(); });
        // The caret's first visit to the end reads the statements up to there, which is no part of finding.
        test::press("⌘End");
        waitWhile([&] { return editor.textView().isReadingAhead(); });
        test::press("⌘Home");
        test::press("⌘F");
        std::vector<double> times;
        for (const QChar key : QString("needlx")) {
            times.push_back(keystroke(key));
            times.push_back(longestStall([&] { return editor.isSearching(); }));
        }
        report(name, std::ranges::max(times), "ms", 16);

        // Replacing every match of a word that each statement holds, from the click until the script is still.
        test::fill(test::find(&editor, "findText"), "spent");
        waitWhile([&] { return editor.isSearching(); });
        test::press("⌥⌘F");
        test::fill(test::find(&editor, "replacementText"), "total_spent");
        double replacing = milliseconds([&] { test::click(&editor, "Replace All"); });
        replacing =
            std::max(replacing, longestStall([&] {
                         return editor.isSearching() || editor.textView().buffer().isReplacing() || editor.isLoading();
                     }));
        if (!editor.text().contains("total_spent") || editor.text().contains(" spent,"))
            throw Error("Replace All didn't replace.");
        report(QString(name).replace("find-", "replace-all-"), replacing, "ms", 100);

        // A key typed in the script as soon as Replace All is clicked, while it reads the script: the longest that the
        // window waits from the key until Replace All has its answer, which it works out again with the key's text.
        test::fill(test::find(&editor, "findText"), "total_spent");
        waitWhile([&] { return editor.isSearching(); });
        test::fill(test::find(&editor, "replacementText"), "spent");
        editor.textView().setFocus();
        test::button(&editor, "Replace All")->click();
        const double key = milliseconds([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
            QCoreApplication::sendEvent(&editor.textView(), &press);
        });
        const double stall = longestStall([&] { return editor.isSearching(); });
        waitWhile([&] { return editor.textView().buffer().isReplacing() || editor.isLoading(); });
        if (editor.text().contains("total_spent") || !editor.text().contains('q'))
            throw Error("Replace All didn't replace in the text with the key.");
        report(QString(name).replace("find-", "replace-all-") + "-key", std::max(key, stall), "ms", 16);

        // Keys typed now and then while Replace All works, and takes them, each of which has the new text that a worker
        // may be making dropped and made again: the longest that the window waits from the click until Replace All is
        // done, which its own new text going in counts in, as it does in the figure without keys.
        test::fill(test::find(&editor, "findText"), "spent");
        waitWhile([&] { return editor.isSearching(); });
        test::fill(test::find(&editor, "replacementText"), "total_spent");
        editor.textView().setFocus();
        const qsizetype ws = editor.text().count(u'w');
        test::button(&editor, "Replace All")->click();
        QElapsedTimer sinceKey;
        sinceKey.start();
        int typed = 0;
        const double meanwhile = longestStall([&] {
            if (typed < 8 && editor.isSearching() && !editor.textView().isReadOnly() && sinceKey.elapsed() > 150) {
                ++typed;
                sinceKey.restart();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
                QCoreApplication::sendEvent(&editor.textView(), &press);
            }
            return editor.isSearching() || editor.textView().buffer().isReplacing() || editor.isLoading();
        });
        if (editor.text().contains(" spent,") || editor.text().count(u'w') != ws + typed)
            throw Error(QString("Replace All didn't replace in the text with the keys (%1 left, %2 of %3 keys in).")
                            .arg(editor.text().count(" spent,"))
                            .arg(editor.text().count(u'w') - ws)
                            .arg(typed));
        report(QString(name).replace("find-", "replace-all-") + "-keys-meanwhile", meanwhile, "ms", 100);
    }
});

// Opening a long script: the longest that the window waits until all of it is in, and the memory per byte of its
// text. Scripts open in one window, in place of one another as tabs do, and the first counts what a window takes,
// which no text causes. Then the editor, just typed into in the middle, is let go while its document stays, as the
// page of a tab that stays open is: the longest that the window waits from then on.
const Benchmark openLarge("open-script-large", [] {
    ConnectionSession session({});
    Surface window;
    QVBoxLayout &tab = *new QVBoxLayout(&window);
    const auto blank = [&session] { return new QueryEditor(*new QueryDocument(session, "SELECT 1", {}, 1)); };
    tab.addWidget(blank());
    test::showWindow(window);
    for (const auto &[name, size] : scriptSizes("open-script")) {
        // The tab has the only hold on its text, as on a file that it opened; the same text apart is to compare.
        QString text = script(size, "\n");
        const QString expected = script(size, "\n");
        delete tab.takeAt(0)->widget();
        std::unique_ptr<QueryEditor> editor;
        std::unique_ptr<QueryDocument> document;
        double stall = 0;
        const double grownMB = peakMemoryGrowthMB([&] {
            document = std::make_unique<QueryDocument>(session, std::exchange(text, {}), QString(), 1);
            editor = std::make_unique<QueryEditor>(*document);
            stall = milliseconds([&] {
                tab.addWidget(editor.get());
                test::settle();
            });
            stall = std::max(stall, longestStall([&] { return editor->isLoading(); }));
            if (editor->text() != expected || document->text() != expected)
                throw Error("The script didn't load whole.");
        });
        editor->setFocus();
        editor->setCaret(expected.size() / 2);
        test::type("7");
        test::settle();
        // Until a copy apart asked for at once has come, and for a while after, as what was let go of is freed.
        std::optional<QString> handed;
        QElapsedTimer sinceDrop;
        const double drop = longestStall([&] {
            if (editor) {
                editor.reset();
                sinceDrop.start();
                document->readApart(*document, [&](QString text) { handed = std::move(text); });
            }
            return !handed || sinceDrop.elapsed() < 1000;
        });
        const QString typed = QString(expected).insert(expected.size() / 2, u'7');
        if (handed != typed || document->text() != typed)
            throw Error("The document didn't keep the text of the editor let go.");
        document.reset();
        tab.addWidget(blank());
        report(name, stall, "ms", 100);
        reportMemoryPerText(name, grownMB, expected, 4);
        report(name + "-drop", drop, "ms", 16);
    }
});

// The caret's first visit to the end of a long script, whose statement box reads every statement before it.
const Benchmark caretEnd("caret-end", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("caret-end")) {
        QueryDocument document(session, script(size, "\n"), {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        editor.setFocus();
        longestStall([&] { return editor.isLoading(); });
        const double key = milliseconds([] { test::press("⌘End"); });
        const double stall = longestStall([&] { return editor.textView().isReadingAhead(); });
        if (!editor.textView().currentStatement())
            throw Error("The box found no statement at the end.");
        report(name, std::max(key, stall), "ms", 100);
    }
});

// Keys typed in a script at once after a long one was closed, while what that one held is freed and its pages go back:
// the longest that the window waits. The closed script was read to its end, as a look at its end reads it.
const Benchmark keysAfterClose("keys-after-close", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("keys-after-close")) {
        auto closed = std::make_unique<ShownScript>(session, script(size, "\n"));
        test::press("⌘End");
        waitWhile([&] { return closed->editor.textView().isReadingAhead(); });
        const QString text = script(1'000'000, "\n");
        ShownScript typed(session, text);
        closed.reset();
        report(name, slowestOfManyKeys(typed.editor, text.size() / 2), "ms", 16);
    }
});

// Keys typed in the middle of a long string or comment: a quote or a comment that opens early in the script and that
// nothing closes, a dump's long value that is closed at its end, and a `--` comment of one long line. Whatever reads
// the statement or the tokens at the caret meets their end only at the script's.
const Benchmark longString("long-string", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("long-string")) {
        const QString body = script(size, "\n").replace(u'\'', u'"').replace("*/", "*");
        const std::pair<const char *, QString> kinds[] = {{"unclosed", "SELECT 1;\nSELECT 'a note, "},
                                                          {"comment", "SELECT 1;\n/* a note, "},
                                                          {"value", "INSERT INTO notes VALUES (1, '"},
                                                          {"line-comment", "SELECT 1;\n-- a note, "}};
        for (const auto &[kind, opening] : kinds) {
            // The tab has the only hold on its text, as on a file that it opened.
            const bool isLine = kind == QString("line-comment");
            QString text = opening + (isLine ? QString(body).replace(u'\n', u' ') : body)
                           + (kind == QString("value") ? "');\n" : "");
            const qsizetype length = text.size();
            QueryDocument document(session, std::exchange(text, QString()), {}, 1);
            QueryEditor editor(document);
            test::showWindow(editor);
            editor.setFocus();
            waitWhile([&] { return editor.isLoading(); });
            report(QString(name).replace("-string-", QString("-string-%1-").arg(kind)) + "-keys-max",
                   slowestOfManyKeys(editor, length / 2), "ms", 16);
        }
    }
});

/// Shows the editor, waits until its text is in, and puts the caret at the offset.
void showAt(QueryEditor &editor, qsizetype at)
{
    test::showWindow(editor);
    editor.setFocus();
    waitWhile([&] { return editor.isLoading(); });
    editor.setCaret(at);
}

/// The longest that the window waits from the key that asks for completion until the list shows.
double askForCompletion(const QueryEditor &editor)
{
    const Completer &completer = editor.textView().completer();
    bool isPressed = false;
    return longestStall([&] {
        if (!std::exchange(isPressed, true))
            test::press("⌘Space");
        return !completer.isOpen();
    });
}

// Completion asked for with its key far into a long script, as soon as the caret is there, before the script is read
// up to it: the longest that the window waits, from the key until the list shows.
const Benchmark completeAsked("complete-asked", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("complete-asked")) {
        // The tab has the only hold on its text, as on a file that it opened.
        QString text = script(size, "\n");
        const qsizetype at = text.indexOf("SELECT", text.size() / 2) + 7;
        QueryDocument document(session, std::exchange(text, QString()), {}, 1);
        QueryEditor editor(document);
        showAt(editor, at);
        report(name, askForCompletion(editor), "ms", 100);
    }
});

/// A dump's one INSERT of about that length, on a single line.
QString insertLine(qsizetype length)
{
    const QString row = "(1024,'Ada Lovelace','ada@example.com',19.50,'2024-01-02 10:11:12'),";
    return "INSERT INTO `customers` VALUES " + row.repeated(length / row.size()).chopped(1) + ";\n";
}

// Completion asked for in the middle of a dump's single INSERT line once the view has read up to the caret, and again
// after a letter typed there, since which the statement is read anew: the longest that the window waits, from the key
// until the list shows.
const Benchmark completeStatement("complete-statement", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("complete-statement")) {
        // The tab has the only hold on its text, as on a file that it opened.
        QString text = insertLine(size);
        const qsizetype at = text.indexOf("'ada@", text.size() / 2);
        QueryDocument document(session, std::exchange(text, QString()), {}, 1);
        QueryEditor editor(document);
        showAt(editor, at);
        test::settle();
        waitWhile([&] { return editor.textView().isReadingAhead(); });
        report(name, askForCompletion(editor), "ms", 100);
        test::press("Escape");
        test::type("c");
        report(name + "-after-key", askForCompletion(editor), "ms", 100);
    }
});

/// The longest that the window waits while it takes a new width and shows it, over a few widths.
double longestRewrap(QWidget &window)
{
    double stall = 0;
    for (const int width : {760, 1180, 960, 1280}) {
        const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        stall = std::max(stall, milliseconds([&] { window.resize(width, window.height()); }));
        stall = std::max(stall, longestStall([&] { return std::chrono::steady_clock::now() < shown; }));
    }
    return stall;
}

// A width change on a long script, and a change of the size of type: the longest that the window waits, and what
// they add to the memory beyond what the same changes cost an editor of one line, which is the window's own.
const Benchmark rewrapLarge("rewrap-large", [] {
    ConnectionSession session({});
    const auto grownMB = [&](const QString &text, double &stall) {
        QueryDocument document(session, text, {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        longestStall([&] { return editor.isLoading(); });
        // The box's reading up to the caret is no part of the change.
        editor.setCaret(text.size() / 2);
        waitWhile([&] { return editor.textView().isReadingAhead(); });
        return peakMemoryGrowthMB([&] {
            stall = longestRewrap(editor);
            // A new size of type lays every line out anew too.
            for (const int steps : {2, -2}) {
                const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                stall = std::max(stall, milliseconds([&] { EditorZoom::step(steps); }));
                stall = std::max(stall, longestStall([&] { return std::chrono::steady_clock::now() < shown; }));
            }
        });
    };
    double stall = 0;
    const double windowMB = grownMB("SELECT 1;", stall);
    for (const auto &[name, size] : scriptSizes("rewrap")) {
        const QString text = script(size, "\n");
        const double grown = grownMB(text, stall);
        report(name, stall, "ms", 100);
        reportMemoryPerText(name, std::max(0.0, grown - windowMB), text, 0.5);
    }
});

// A dump's single INSERT line: opening it, keys typed one after another in its middle from then on, a key typed at its
// end and in its middle, the caret's way from its start to its end, and a width change.
const Benchmark longLine("long-line", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("long-line")) {
        // The tab has the only hold on its text, as on a file that it opened.
        QString text = insertLine(size);
        qsizetype length = text.size();
        QueryDocument document(session, std::exchange(text, QString()), {}, 1);
        std::unique_ptr<QueryEditor> editor;
        double open = milliseconds([&] {
            editor = std::make_unique<QueryEditor>(document);
            test::showWindow(*editor);
        });
        open = std::max(open, longestStall([&] { return editor->isLoading(); }));
        report(name + "-open", open, "ms", 100);

        editor->setFocus();
        report(name + "-keys-max", slowestOfManyKeys(*editor, length / 2), "ms", 16);
        length += 300;
        const double end = milliseconds([] { test::press("⌘End"); });
        report(name + "-end", std::max(end, longestStall([&] { return editor->textView().isReadingAhead(); })), "ms",
               100);
        std::vector<double> keys;
        for (const qsizetype at : {length - 2, length / 2}) {
            editor->setCaret(at);
            test::settle();
            for (const QChar key : QString("7,8"))
                keys.push_back(keystroke(key));
        }
        report(name + "-key", std::ranges::max(keys), "ms", 16);
        report(name + "-rewrap", longestRewrap(*editor), "ms", 100);
    }
});

// A dump's hex value on one line, which soft breaks part between digits: the reading ahead up to its middle once it is
// open, then a double click on it at a piece's edge, the word keys there, each of which goes on to the value's edge,
// and a jump to its end, each once the view has read ahead up to what it shows.
const Benchmark longWord("long-word", [] {
    ConnectionSession session({});
    for (const auto &[name, size] : scriptSizes("long-word")) {
        const QString text = "INSERT INTO t VALUES (0x" + QString("0123456789ABCDEF").repeated(size / 16) + ");\n";
        QueryDocument document(session, text, {}, 1);
        QueryEditor editor(document);
        test::showWindow(editor);
        editor.setFocus();
        waitWhile([&] { return editor.isLoading(); });
        SQLTextView &view = editor.textView();
        const auto settled = [&] {
            test::settle();
            waitWhile([&] { return view.isReadingAhead(); });
        };
        const int edge = view.document()->findBlockByNumber(view.document()->blockCount() / 2).position();
        QTextCursor cursor(view.document());
        cursor.setPosition(edge);
        view.setTextCursor(cursor);
        view.centerCursor();
        test::settle();
        report(name + "-read-ahead", longestStall([&] { return view.isReadingAhead(); }), "ms", 16);
        const QPoint point = view.cursorRect(cursor).center() + QPoint(2, 0);
        report(name + "-double-click", milliseconds([&] { drive::doubleClick(view.viewport(), point); }), "ms", 100);
        if (view.buffer().text(view.selection()).size() != text.size() - 25)
            throw Error("The double click did not select the whole value.");
        std::vector<double> keys;
        for (const char *key : {"⌘Right", "⌘Left"}) {
            view.setTextCursor(cursor);
            settled();
            keys.push_back(milliseconds([&] { test::press(key); }));
        }
        report(name + "-key", std::ranges::max(keys), "ms", 16);
        view.setTextCursor(cursor);
        settled();
        report(name + "-jump", milliseconds([&] {
                   editor.setCaret(text.size() - 3);
                   test::settle();
               }),
               "ms", 16);
    }
});

const Benchmark openScript("open-script", [] {
    ConnectionSession session({});
    const auto showAndType = [](QWidget &editor) {
        test::showWindow(editor);
        editor.setFocus();
        test::type("s");
    };
    for (const auto &[name, lineEnd] : {std::pair("open-script", "\n"), std::pair("open-script-crlf", "\r\n")}) {
        const QString text = script(10'000'000, lineEnd);
        const auto ours = [&] {
            QueryDocument document(session, text, {}, 1);
            QueryEditor editor(document);
            showAndType(editor);
        };
        const auto bare = [&] {
            QPlainTextEdit editor(text);
            showAndType(editor);
        };
        report(name, timeRatio(5, ours, bare), "x", 2);
    }
});

} // namespace

} // namespace tovra::bench
