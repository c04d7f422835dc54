#include "Tovra/Editor/SQLEditor.h"

#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/FindBar.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/SQL/Formatter.h"

namespace tovra {

namespace {

/// The longest script that is formatted without a worker: about a frame's work.
constexpr qsizetype formatsAtOnce = 20'000;

/// Formatting changes white space and letter case, and adds semicolons; all else stays in order.
bool survivesFormatting(QChar unit)
{
    return !unit.isSpace() && unit != u';';
}

bool differOnlyInLayout(QStringView one, QStringView other)
{
    const auto folded = [](QChar unit) { return unit.toUpper(); };
    return std::ranges::equal(one | std::views::filter(survivesFormatting),
                              other | std::views::filter(survivesFormatting), {}, folded, folded);
}

/// After a mere change of layout the caret stays with its word.
std::optional<qsizetype> caretAfter(QStringView before, qsizetype offset, QStringView after)
{
    if (!differOnlyInLayout(before, after))
        return std::nullopt;
    qsizetype left = std::ranges::count_if(before.left(offset), survivesFormatting);
    const bool leadsAWord = offset < before.size() && survivesFormatting(before[offset])
                            && (offset == 0 || !survivesFormatting(before[offset - 1]));
    qsizetype found = 0;
    for (; found < after.size() && (left > 0 || (leadsAWord && !survivesFormatting(after[found]))); ++found)
        left -= survivesFormatting(after[found]);
    return found;
}

} // namespace

SQLEditor::SQLEditor(const QString &text)
    : m_view(named(new SQLTextView, "sqlEditor")), m_findBar(named(new FindBar(*m_view), "findBar"))
{
    Column{m_findBar, grow(m_view)}.spacing(0).attachTo(this);
    setFocusProxy(m_view);
    load(text);

    connect(&m_view->buffer(), &ScriptBuffer::changed, this, &SQLEditor::textChanged);
    connect(&m_view->buffer(), &ScriptBuffer::loaded, this, &SQLEditor::finishLoading);
    connect(m_view, &SQLTextView::cursorPositionChanged, this, &SQLEditor::cursorMoved);

    addFocusShortcut(m_view, "⌘↩", [this] { run(EditorCommand::runSelection); });
    addFocusShortcut(m_view, "⇧⌘↩", [this] {
        run(m_view->textCursor().hasSelection() ? EditorCommand::runSelection : EditorCommand::runAll);
    });
    const std::pair<const char *, Action> findKeys[] = {
        {"⌘F", Action::showFind}, {"⌥⌘F", Action::showReplace}, {"⌘G", Action::next}, {"⇧⌘G", Action::previous}};
    QList<QWidget *> typedInto{m_view};
    std::ranges::copy(m_findBar->findChildren<TextField *>(), std::back_inserter(typedInto));
    for (QWidget *widget : typedInto) {
        for (const auto &[keys, action] : findKeys)
            addFocusShortcut(widget, keys, [this, action = action] { performFind(action); });
    }
}

QString SQLEditor::text() const
{
    return m_view->text();
}

void SQLEditor::load(const QString &text)
{
    m_view->buffer().load(text);
    // A script is read from its top, and a single line is typed on.
    const qsizetype caret = text.contains(u'\n') ? 0 : text.size();
    setCaret(caret);
    if (isLoading()) {
        m_caretAfterLoading = caret;
        m_view->setReadOnly(true);
    }
}

bool SQLEditor::isLoading() const
{
    return m_view->buffer().isLoading();
}

void SQLEditor::finishLoading()
{
    // Format may have started during the load; it takes no keys either.
    m_view->setReadOnly(m_formatting.isRunning());
    if (const auto caret = std::exchange(m_caretAfterLoading, std::nullopt))
        setCaret(*caret);
    else if (const auto end = std::exchange(m_positionAfterLoading, std::nullopt))
        m_view->select({*end, *end});
    emit loaded();
    for (const EditorCommand command : std::exchange(m_afterLoading, {}))
        run(command);
}

void SQLEditor::setText(const QString &text)
{
    ScriptBuffer &buffer = m_view->buffer();
    if (isLoading() && !buffer.isReplacing())
        return load(text);
    const QString before = this->text();
    replaceText(text, caretAfter(before, caret(), text));
}

void SQLEditor::replaceText(const QString &text, std::optional<qsizetype> caret)
{
    ScriptBuffer &buffer = m_view->buffer();
    const auto end = buffer.replace(text);
    if (!end)
        return;
    if (buffer.isReplacing()) {
        m_view->setReadOnly(true);
        m_caretAfterLoading.reset();
        m_positionAfterLoading = end;
    }
    if (caret)
        setCaret(*caret);
    else if (!buffer.isReplacing())
        m_view->select({*end, *end});
}

bool SQLEditor::isFormatting() const
{
    return m_formatting.isRunning() || m_view->buffer().isReplacing();
}

void SQLEditor::format()
{
    if (isFormatting())
        return;
    const QString script = text();
    if (script.size() <= formatsAtOnce) {
        setText(SQLFormatter::format(script));
        return;
    }
    m_view->setReadOnly(true);
    // Comparing the two texts to place the caret takes as long as a long script's slices, so the worker does it.
    const auto work = [script, offset = caret()] {
        QString formatted = SQLFormatter::format(script);
        const auto caret = caretAfter(script, offset, formatted);
        return std::pair(std::move(formatted), caret);
    };
    m_formatting =
        runInBackground(this, work, [this, script](Outcome<std::pair<QString, std::optional<qsizetype>>> formatted) {
            m_view->setReadOnly(isLoading());
            // Only the document's own commands could have changed it meanwhile, and those win.
            if (formatted && text() == script)
                replaceText(formatted->first, formatted->second);
        });
}

qsizetype SQLEditor::caret() const
{
    return m_view->buffer().offset(m_view->selection().start);
}

void SQLEditor::setCaret(qsizetype offset)
{
    if (isLoading())
        m_caretAfterLoading = offset;
    const int position = m_view->buffer().position(offset);
    m_view->select({position, position});
}

bool SQLEditor::hasScriptSelected() const
{
    // A statement selected as a whole stays one: it may be a routine, cut off from its DELIMITER line.
    return m_view->textCursor().hasSelection() && m_view->selection() != m_view->currentStatementSpan();
}

QString SQLEditor::currentSQL() const
{
    if (m_view->textCursor().hasSelection())
        return m_view->buffer().text(m_view->selection());
    const auto statement = m_view->currentStatement();
    return statement ? m_view->buffer().text({statement->location, statement->end()}).trimmed() : QString();
}

void SQLEditor::run(EditorCommand command)
{
    if (isLoading())
        return m_afterLoading.push_back(command);
    if (command == EditorCommand::format) {
        format();
        return;
    }
    m_view->completer().close();
    const bool runsAll = command == EditorCommand::runAll;
    const QString sql = runsAll ? text() : currentSQL();
    if (QStringView(sql).trimmed().isEmpty())
        return;
    const bool isScript = runsAll || hasScriptSelected();
    if (!isScript)
        m_view->flashCurrentStatement();
    emit runRequested(sql, isScript);
}

void SQLEditor::setCatalog(const SchemaCatalog &catalog)
{
    m_view->completer().setCatalog(catalog);
}

bool SQLEditor::isSearching() const
{
    return m_findBar->isSearching();
}

void SQLEditor::performFind(Action action)
{
    m_findBar->perform(action);
}

} // namespace tovra
