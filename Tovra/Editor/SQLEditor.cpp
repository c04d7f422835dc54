#include "Tovra/Editor/SQLEditor.h"

#include "Tovra/Editor/CaretMap.h"
#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/FindBar.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/SQL/Formatter.h"

#include <QScopedValueRollback>
#include <QScrollBar>

namespace tovra {

namespace {

/// The longest script that is formatted without a worker: about a frame's work.
constexpr qsizetype formatsAtOnce = 20'000;

/// How much of the text after the caret a caret map is given to read.
constexpr qsizetype caretMapReach = 64 * 1024;

/// The longest that `setText` compares with the present text without a worker, the two together.
constexpr qsizetype comparesAtOnce = 1'000'000;

/// The longest text that a run takes from the script without a worker: about a frame's copy. And how long the key
/// reads the statements up to the caret for, before a worker finds the statement there.
constexpr qsizetype cutsAtOnce = 1'000'000;
constexpr std::chrono::milliseconds readingBudget{4};

} // namespace

/// What a worker makes of a long text that goes in, for Format, a line key or `setText`.
struct SQLEditor::Formatted
{
    QString text;
    std::optional<TextChange> change;
    CaretMap carets;
};

SQLEditor::Formatted SQLEditor::compared(QString before, const QString &text)
{
    const QString old = std::move(before);
    return {.text = text, .change = ScriptBuffer::difference(old, text), .carets = CaretMap(old, text)};
}

SQLEditor::SQLEditor(const QString &text) : m_view(named(new SQLTextView, "sqlEditor"))
{
    Column{grow(m_view)}.spacing(0).attachTo(this);
    setFocusProxy(m_view);
    load(text);

    connect(&m_view->buffer(), &ScriptBuffer::changed, this, &SQLEditor::textChanged);
    connect(&m_view->buffer(), &ScriptBuffer::loaded, this, &SQLEditor::finishLoading);
    // A change that goes in by slices takes no keys until it is in, whoever started it, and a paste then has the
    // caret behind it. The editor's own changes place the caret themselves.
    connect(&m_view->buffer(), &ScriptBuffer::replacingStarted, this, [this](qsizetype end) {
        m_view->setReadOnly(true);
        m_caretAfterLoading = end;
        watchBusy();
    });
    m_busyCheck.setInterval(150);
    connect(&m_busyCheck, &QTimer::timeout, this, &SQLEditor::showBusy);
    connect(m_view, &SQLTextView::cursorPositionChanged, this, &SQLEditor::cursorMoved);
    connect(m_view, &SQLTextView::cursorPositionChanged, this, &SQLEditor::followCaretWhileLoading);
    connect(m_view, &SQLTextView::cursorPositionChanged, this,
            [this] { m_view->buffer().followCaret(int(m_view->selection().start)); });
    connect(m_view, &SQLTextView::undoRequested, this, &SQLEditor::undo);
    connect(m_view, &SQLTextView::redoRequested, this, &SQLEditor::redo);
    connect(m_view, &SQLTextView::linesEditAsked, this, &SQLEditor::editLongSelection);

    addFocusShortcut(m_view, "⌘↩", [this] { run(EditorCommand::runSelection); });
    addFocusShortcut(m_view, "⇧⌘↩", [this] {
        run(m_view->textCursor().hasSelection() ? EditorCommand::runSelection : EditorCommand::runAll);
    });
    addFindKeys(m_view);
}

void SQLEditor::addFindKeys(QWidget *typedInto)
{
    const std::pair<const char *, Action> findKeys[] = {
        {"⌘F", Action::showFind}, {"⌥⌘F", Action::showReplace}, {"⌘G", Action::next}, {"⇧⌘G", Action::previous}};
    for (const auto &[keys, action] : findKeys)
        addFocusShortcut(typedInto, keys, [this, action = action] { performFind(action); });
}

FindBar &SQLEditor::findBar()
{
    // Most editors are never searched, so the bar is made when first asked for.
    if (!m_findBar) {
        m_findBar = named(new FindBar(*m_view), "findBar");
        static_cast<QBoxLayout *>(layout())->insertWidget(0, m_findBar);
        tabWhereMade(m_findBar, m_view);
        for (TextField *field : m_findBar->findChildren<TextField *>())
            addFindKeys(field);
    }
    return *m_findBar;
}

QString SQLEditor::text() const
{
    return m_settingText ? *m_settingText : m_view->text();
}

qsizetype SQLEditor::textLength() const
{
    if (m_settingText)
        return m_settingText->size();
    const ScriptBuffer &buffer = m_view->buffer();
    return buffer.offset(buffer.contentLength());
}

QString SQLEditor::textHead(qsizetype length) const
{
    if (m_settingText)
        return m_settingText->left(length);
    const ScriptBuffer &buffer = m_view->buffer();
    return buffer.text({0, std::min(length, buffer.contentLength())});
}

bool SQLEditor::replaceSpan(qsizetype from, qsizetype to, const QString &text)
{
    if (isLoading() || isFormatting())
        return false;
    ScriptBuffer &buffer = m_view->buffer();
    QTextCursor cursor(&buffer.document());
    cursor.setPosition(buffer.position(from));
    cursor.setPosition(buffer.position(to), QTextCursor::KeepAnchor);
    buffer.insert(cursor, text);
    m_view->setTextCursor(cursor);
    return true;
}

void SQLEditor::whenSettled(std::function<void()> edit)
{
    if (isLoading() || isFormatting())
        return m_afterLoading.push_back(std::make_shared<const std::function<void()>>(std::move(edit)));
    edit();
}

void SQLEditor::load(const QString &text)
{
    const bool wasLoading = isLoading() || m_view->buffer().isReplacing();
    m_awaitsText = false;
    m_caretAfterLoading.reset();
    m_settingText.reset();
    m_comparing = {};
    // Steps and texts that waited belong to the text that this one replaces.
    std::erase_if(m_afterLoading, [](const Asked &asked) { return !std::holds_alternative<EditorCommand>(asked); });
    m_view->buffer().load(text);
    // A script is read from its top, and a single line is typed on. A long one may be yet to be counted: its breaks
    // are looked for from its end, where a script's last line ends, since a dump's one line can be all of it.
    const qsizetype caret = m_view->buffer().lineCount() > 1 || text.lastIndexOf(u'\n') >= 0 ? 0 : text.size();
    setCaret(caret);
    if (m_view->buffer().isLoading()) {
        m_caretAfterLoading = caret;
        m_view->setReadOnly(true);
        watchBusy();
    } else if (wasLoading) {
        // A short text took the place of one that was going in.
        finishLoading();
    }
}

void SQLEditor::awaitText()
{
    m_awaitsText = true;
    m_view->setReadOnly(true);
    watchBusy();
}

bool SQLEditor::isLoading() const
{
    return m_awaitsText || m_view->buffer().isLoading() || m_settingText || !m_afterLoading.empty();
}

bool SQLEditor::isSettling() const
{
    return m_awaitsText || m_view->buffer().isLoading() || m_comparing.isRunning();
}

void SQLEditor::finishLoading()
{
    // Format may still be at work on the text as it was, and what was asked meanwhile takes no keys between.
    m_view->setReadOnly(m_formatting.isRunning() || !m_afterLoading.empty());
    m_incoming.reset();
    m_formatGoesIn = false;
    if (const auto caret = std::exchange(m_caretAfterLoading, std::nullopt))
        setCaret(*caret);
    // The text that went in may have moved the caret along with it, which tells no one.
    m_view->buffer().followCaret(int(m_view->selection().start));
    emit loaded();
    if (const auto putBack = std::exchange(m_formattedPutBack, {}))
        putBack();
    if (m_busyNote && m_busyNote->isVisible())
        showBusy();
    // The next step starts between events, since the end of a long one costs a frame already.
    if (!m_afterLoading.empty())
        QMetaObject::invokeMethod(this, &SQLEditor::carryOutAsked, Qt::QueuedConnection);
}

void SQLEditor::carryOutAsked()
{
    for (Asked &asked : std::exchange(m_afterLoading, {})) {
        if (const auto *command = std::get_if<EditorCommand>(&asked))
            run(*command);
        else if (const auto *step = std::get_if<HistoryStep>(&asked))
            stepHistory(*step);
        else if (const auto *text = std::get_if<QString>(&asked))
            setText(*text);
        else
            (*std::get<std::shared_ptr<const std::function<void()>>>(asked))();
    }
    if (m_afterLoading.empty() && !isSettling() && !m_formatting.isRunning())
        m_view->setReadOnly(false);
}

void SQLEditor::setText(const QString &text)
{
    ScriptBuffer &buffer = m_view->buffer();
    // An empty editor has nothing to undo to, so a long script goes in as a load, which needs no copy of it.
    const bool isOpened = buffer.contentLength() == 0 && ScriptBuffer::goesInBySlices(text.size());
    if ((m_awaitsText || buffer.isLoading() || isOpened) && !buffer.isReplacing())
        return load(text);
    // The caret is placed in the text that the change under way ends with, so the text waits for it, as it does for
    // what was asked before it.
    if (buffer.isReplacing() || !m_afterLoading.empty()) {
        m_settingText = text;
        m_afterLoading.push_back(text);
        return;
    }
    // A text set before this one and still being compared is overtaken.
    m_settingText.reset();
    m_comparing = {};
    if (buffer.contentLength() + text.size() <= comparesAtOnce)
        return replaceText(text, CaretMap(buffer.text(), text));
    // Comparing long texts takes longer than a frame, so that is done on a worker, taking no keys meanwhile.
    m_settingText = text;
    m_view->setReadOnly(true);
    watchBusy();
    m_comparing = runInBackground(
        this,
        [script = buffer.snapshot(), text]() mutable {
            return freedApart(compared(std::exchange(script, {}).text(), text));
        },
        [this, edits = buffer.edits()](const Outcome<Made> &replaced) {
            // A text set meanwhile waits for this one, and is the text until it is in.
            if (std::ranges::none_of(m_afterLoading,
                                     [](const Asked &asked) { return std::holds_alternative<QString>(asked); }))
                m_settingText.reset();
            m_view->setReadOnly(false);
            if (replaced && (*replaced)->change && m_view->buffer().edits() == edits)
                replaceText((*replaced)->text, std::move((*replaced)->carets), (*replaced)->change);
            // What was asked meanwhile is carried out once the text is in.
            if (!m_view->buffer().isLoading())
                finishLoading();
        });
}

void SQLEditor::replaceText(const QString &text, CaretMap carets, const std::optional<TextChange> &change)
{
    ScriptBuffer &buffer = m_view->buffer();
    const auto caret = mappedCaret(carets, text);
    const auto end = change ? buffer.replace(text, *change) : buffer.replace(text);
    if (!end)
        return;
    // Going in by slices, the caret waits behind where the change ends, as `replacingStarted` tells.
    if (buffer.isReplacing())
        m_incoming = {std::move(carets), text};
    if (caret)
        setCaret(*caret);
    else if (!buffer.isReplacing())
        m_view->select({*end, *end});
}

bool SQLEditor::isFormatting() const
{
    return m_formatting.isRunning() || m_formattedPutBack || m_view->buffer().isReplacing();
}

void SQLEditor::format()
{
    // Asked for again while it is at work, it is the same request.
    if (m_formatting.isRunning() || m_formattedPutBack || m_formatGoesIn)
        return;
    // It formats the text that the change under way ends with, and follows what was asked before it.
    if (m_view->buffer().isReplacing() || m_comparing.isRunning() || !m_afterLoading.empty())
        return m_afterLoading.push_back(EditorCommand::format);
    ScriptBuffer &buffer = m_view->buffer();
    if (buffer.contentLength() <= formatsAtOnce && !isLoading()) {
        setText(SQLFormatter::format(text()));
        return;
    }
    // The worker reads the texts whole, and lets go of the old one before the new one goes in, which then changes
    // the buffer's text in place.
    changeOnAWorker(
        [](QString before) {
            const QString formatted = SQLFormatter::format(before);
            return compared(std::move(before), formatted);
        },
        true);
}

void SQLEditor::editLongSelection(LineEdits::Command command)
{
    const ScriptBuffer &buffer = m_view->buffer();
    const TextSpan selected{buffer.offset(m_view->selection().start), buffer.offset(m_view->selection().end)};
    // The caret goes behind the change, as it does behind a paste.
    changeOnAWorker(
        [selected, command](QString before) {
            QString edited = LineEdits::edited(before, selected, command);
            auto change = ScriptBuffer::difference(std::exchange(before, {}), edited);
            return Formatted{.text = std::move(edited), .change = change};
        },
        false);
}

void SQLEditor::changeOnAWorker(std::function<Formatted(QString before)> change, bool isFormat)
{
    ScriptBuffer &buffer = m_view->buffer();
    m_view->setReadOnly(true);
    m_editsSelection = !isFormat;
    watchBusy();
    const auto work = [script = buffer.snapshot(), change = std::move(change)]() mutable {
        return freedApart(change(std::exchange(script, {}).text()));
    };
    m_formatting = runInBackground(this, work, [this, isFormat, edits = buffer.edits()](Outcome<Made> formatted) {
        m_formattedPutBack = [this, isFormat, edits, formatted = std::move(formatted)] {
            m_view->setReadOnly(false);
            // Only the document's own commands could have changed it meanwhile, and those win.
            if (formatted && (*formatted)->change && m_view->buffer().edits() == edits)
                replaceText((*formatted)->text, std::move((*formatted)->carets), (*formatted)->change);
            m_formatGoesIn = isFormat && m_view->buffer().isReplacing();
        };
        // A script still loading is changed once it is in, so that the old text stays one undo step away.
        if (isSettling())
            return;
        std::exchange(m_formattedPutBack, {})();
        // What was asked meanwhile follows the new text, once it is in.
        if (!isSettling())
            carryOutAsked();
        if (m_busyNote && m_busyNote->isVisible())
            showBusy();
    });
}

void SQLEditor::undo()
{
    stepHistory(&ScriptBuffer::undo);
}

void SQLEditor::redo()
{
    stepHistory(&ScriptBuffer::redo);
}

void SQLEditor::stepHistory(HistoryStep step)
{
    // Putting the change under way in at once would hold the window for as long as it takes, and the step that
    // Format is at work on is yet to be taken.
    if (isSettling() || !m_afterLoading.empty() || m_formatting.isRunning() || m_formattedPutBack)
        return m_afterLoading.push_back(step);
    m_view->completer().close();
    ScriptBuffer &buffer = m_view->buffer();
    const auto caret = (buffer.*step)();
    if (!caret)
        return;
    // Only a caret put in what is in already stays where it was put.
    if (buffer.isReplacing())
        m_incoming = Incoming{};
    setCaret(*caret);
}

std::optional<qsizetype> SQLEditor::mappedCaret(const CaretMap &carets, const QString &after) const
{
    const ScriptBuffer &buffer = m_view->buffer();
    const qsizetype position = m_view->selection().start;
    const auto progress = buffer.replacingProgress();
    if (progress && position < progress->newUpTo)
        return buffer.offset(position);
    // The map counts no soft breaks, and reads on from the caret for no more than a few of its marks.
    const qsizetype before = position - (buffer.isSoftBreak(position - 1) ? 2 : 1);
    const bool followsKept = before >= 0 && CaretMap::keeps(buffer.contentAt(before));
    const QString rest = buffer.unbrokenContent({position, std::min(buffer.contentLength(), position + caretMapReach)});
    return carets.map(buffer.unbrokenPosition(position) - (progress ? progress->shift : 0), rest, followsKept, after);
}

void SQLEditor::followCaretWhileLoading()
{
    // A caret put elsewhere while a text goes in by slices ends where it was put, in the text that goes in.
    const ScriptBuffer &buffer = m_view->buffer();
    if (!buffer.isLoading() || m_isPlacingCaret)
        return;
    if (!buffer.isReplacing())
        m_caretAfterLoading = buffer.offset(m_view->selection().start);
    else if (const auto caret = m_incoming ? mappedCaret(m_incoming->carets, m_incoming->text) : std::nullopt)
        m_caretAfterLoading = caret;
}

qsizetype SQLEditor::caret() const
{
    return m_view->buffer().offset(m_view->selection().start);
}

void SQLEditor::setCaret(qsizetype offset)
{
    if (m_view->buffer().isLoading())
        m_caretAfterLoading = offset;
    const int position = m_view->buffer().position(offset);
    const QScopedValueRollback placing(m_isPlacingCaret, true);
    m_view->select({position, position});
}

bool SQLEditor::hasScriptSelected() const
{
    // A statement selected as a whole stays one: it may be a routine, cut off from its DELIMITER line.
    return m_view->textCursor().hasSelection() && m_view->selection() != m_view->currentStatementSpan();
}

SQLEditor::Runnable SQLEditor::runnable() const
{
    if (m_view->textCursor().hasSelection())
        return {m_view->selection(), false};
    const auto statement = m_view->currentStatement();
    return {statement ? TextSpan{statement->location, statement->end()} : TextSpan{}, true};
}

QString SQLEditor::currentSQL() const
{
    return runnable().in(m_view->buffer());
}

void SQLEditor::takeCurrentSQL(std::function<void(const QString &)> take)
{
    const qsizetype probe = m_view->statementProbe();
    if (m_view->textCursor().hasSelection() || m_view->buffer().readStatementsTowards(probe, readingBudget))
        return takeSQL(runnable(), std::move(take));
    // After an edit a long statement is read again a slice at a time, so a worker finds it in the script as it is.
    takeFromWorker(
        [probe](const ScriptBuffer::Snapshot &script) {
            const auto statement = SQL::StatementFinder().at(probe, script.content);
            return statement ? Runnable{{statement->location, statement->end()}, true}.in(script) : QString();
        },
        std::move(take));
}

std::optional<SQLEditor::StatementText> SQLEditor::knownStatementAtCaret() const
{
    const ScriptBuffer &buffer = m_view->buffer();
    if (isLoading() || !buffer.knowsStatementAt(m_view->statementProbe()))
        return std::nullopt;
    const auto statement = m_view->currentStatement();
    if (!statement || statement->length > cutsAtOnce)
        return std::nullopt;
    SQL::StatementRange range = *statement;
    range.location = buffer.offset(statement->location);
    range.codeLocation = buffer.offset(statement->codeLocation);
    range.length = buffer.offset(statement->end()) - range.location;
    range.textEnd = buffer.offset(statement->textEnd);
    return StatementText{std::move(range), buffer.text({statement->location, statement->end()})};
}

void SQLEditor::takeSQL(Runnable runnable, std::function<void(const QString &)> take)
{
    m_cutting = {};
    m_view->buffer().dropApart(*this);
    if (runnable.span.length() <= cutsAtOnce)
        return take(runnable.in(m_view->buffer()));
    takeFromWorker([runnable](const ScriptBuffer::Snapshot &script) { return runnable.in(script); }, std::move(take));
}

template <typename Cut>
void SQLEditor::takeFromWorker(std::type_identity_t<std::function<Cut(const ScriptBuffer::Snapshot &)>> cut,
                               std::type_identity_t<std::function<void(const Cut &)>> take)
{
    // The worker reads a copy of its own, since a key would copy all of a script that it holds too, and so would the
    // run that the text may go to.
    m_view->buffer().snapshotAsAsked(
        *this, [this, cut = std::move(cut), take = std::move(take)](ScriptBuffer::Snapshot script) {
            const auto work = [script = std::move(script), cut] { return cut(script); };
            m_cutting = runInBackground(this, work, [take](Outcome<Cut> made) {
                if (made)
                    take(*made);
            });
        });
}

void SQLEditor::run(EditorCommand command)
{
    if (isSettling() || !m_afterLoading.empty())
        return m_afterLoading.push_back(command);
    if (command == EditorCommand::format) {
        format();
        return;
    }
    m_view->completer().close();
    const bool runsAll = command == EditorCommand::runAll;
    const auto hand = [this](const QString &sql, bool isScript) {
        if (QStringView(sql).trimmed().isEmpty())
            return;
        if (!isScript)
            m_view->flashCurrentStatement();
        emit runRequested(sql, isScript);
    };
    const qsizetype probe = m_view->statementProbe();
    if (!runsAll && m_view->textCursor().hasSelection()
        && !m_view->buffer().readStatementsTowards(probe, readingBudget)) {
        // After an edit a long statement is read again a slice at a time, so a worker tells whether the selection is
        // all of it, in the script as it is, from a copy of its own.
        m_cutting = {};
        takeFromWorker<std::pair<QString, bool>>(
            [selected = m_view->selection(), probe](const ScriptBuffer::Snapshot &script) {
                const auto statement = SQL::StatementFinder().at(probe, script.content);
                const bool isScript = !statement || SQLTextView::codeSpan(*statement, [&](qsizetype at) {
                                                        return script.content[at];
                                                    }) != selected;
                return std::pair(Runnable{selected, false}.in(script), isScript);
            },
            [hand](const std::pair<QString, bool> &cut) { hand(cut.first, cut.second); });
        return;
    }
    const bool isScript = runsAll || hasScriptSelected();
    const auto handSQL = [hand, isScript](const QString &sql) { hand(sql, isScript); };
    if (runsAll)
        takeSQL({{0, m_view->buffer().contentLength()}, false}, handSQL);
    else
        takeCurrentSQL(handSQL);
}

void SQLEditor::setCatalog(const SchemaCatalog &catalog)
{
    m_view->completer().setCatalog(catalog);
}

QString SQLEditor::busyWith() const
{
    const ScriptBuffer &buffer = m_view->buffer();
    if (m_formatting.isRunning() || m_formattedPutBack || m_formatGoesIn)
        return m_editsSelection ? "Editing the selection…" : "Formatting…";
    if (buffer.isReplacing() || m_comparing.isRunning())
        return "Putting the change in…";
    if (m_awaitsText)
        return "Opening the script…";
    if (buffer.isLoading()) {
        const qsizetype total = std::max<qsizetype>(1, buffer.text().size());
        return "Opening the script… " + QString::number(100 * buffer.offset(buffer.contentLength()) / total) + '%';
    }
    return {};
}

void SQLEditor::watchBusy()
{
    if (!m_busyCheck.isActive())
        m_busyCheck.start();
}

void SQLEditor::showBusy()
{
    const QString busy = busyWith();
    if (busy.isEmpty()) {
        m_busyCheck.stop();
        if (m_busyNote)
            m_busyNote->hide();
        return;
    }
    if (!m_busyNote) {
        m_busyText = named(new Label({}, TextStyle::caption, Palette::secondary), "busyText");
        m_busyNote = Row{new Spinner(12), m_busyText}.spacing(6).margins(10, 6).on(Surface::Level::card);
        m_busyNote->setObjectName("busyNote");
        m_busyNote->setParent(this);
    }
    m_busyText->setText(busy);
    placeBusyNote();
    m_busyNote->show();
    m_busyNote->raise();
}

void SQLEditor::placeBusyNote()
{
    // In the lower right corner of the text, clear of its scroll bar.
    const QScrollBar *bar = m_view->verticalScrollBar();
    const QRect text = m_view->geometry().adjusted(0, 0, bar->isVisible() ? -bar->width() : 0, 0);
    const QSize size = m_busyNote->sizeHint();
    m_busyNote->setGeometry(QRect(text.bottomRight() - QPoint(size.width() + 12, size.height() + 12), size));
}

void SQLEditor::resizeEvent(QResizeEvent *event)
{
    Surface::resizeEvent(event);
    if (m_busyNote && m_busyNote->isVisible())
        placeBusyNote();
}

bool SQLEditor::isSearching() const
{
    return m_findBar && m_findBar->isSearching();
}

void SQLEditor::performFind(Action action)
{
    findBar().perform(action);
}

} // namespace tovra
