#include "Tovra/Editor/Completer.h"

#include "Tovra/Editor/WordRuns.h"

#include <QScopedValueRollback>
#include <QScrollBar>

namespace tovra {

namespace {

using Context = CompletionContext::Kind;

/// Reading a longer statement for every key would be felt.
constexpr qsizetype longestCompletedUnasked = 200'000;
/// How long a key may read the statements up to the caret for; and, for a list asked for, how long each slice reads
/// them between events.
constexpr std::chrono::milliseconds statementReadingBudget{2}, askedReadingBudget{4};

/// The word that the text ends with, across white space.
QStringView wordBefore(QStringView text)
{
    qsizetype position = text.size();
    while (position > 0 && text[position - 1].isSpace())
        --position;
    const qsizetype start = wordUnitsBefore(text, position);
    return text.sliced(start, position - start);
}

/// The content up to the position, as far back as a window reaches.
QStringView contentBefore(const ScriptBuffer &buffer, qsizetype position)
{
    const TextSpan window{std::max(qsizetype(0), position - ScriptBuffer::windowReach), position};
    return buffer.contentAround(window).sliced(window.start, window.length());
}

/// "id" for "o.id".
QStringView unqualified(const Completion &item)
{
    return QStringView(item.label).sliced(item.kind == Completion::Kind::column ? item.label.lastIndexOf(u'.') + 1 : 0);
}

/// Whether the list is wanted before a letter of the word is typed.
bool isWorthOfferingUnasked(const CompletionResult &result)
{
    const Context context = result.context.kind;
    return context == Context::qualified || context == Context::table || context == Context::schema
           || result.items.front().insert.startsWith(u'\'');
}

} // namespace

Completer::Completer(SQLView &view) : QObject(&view), m_view(view)
{
    const auto closeUnlessTyping = [this] {
        if (!m_isFollowing)
            close();
    };
    connect(&view, &SQLView::cursorPositionChanged, this, closeUnlessTyping);
    connect(&view.buffer(), &ScriptBuffer::changed, this, closeUnlessTyping);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, closeUnlessTyping);
    view.installEventFilter(this);
}

Completer::~Completer()
{
    delete m_popup;
}

void Completer::close()
{
    m_readingAhead.stop();
    if (m_popup)
        m_popup->hide();
}

bool Completer::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut || type == QEvent::Hide || type == QEvent::Resize)
        close();
    else if (type == QEvent::ShortcutOverride && isOpen() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        event->accept();
    return false;
}

bool Completer::takeKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        offer(Reason::asked);
        return true;
    }
    if (!isOpen() || modifiers != Qt::NoModifier)
        return false;

    constexpr int page = 8;
    RowList &list = m_popup->list();
    const int current = list.currentRow();
    switch (event.key()) {
    case Qt::Key_Down:
        list.setCurrentRow((current + 1) % list.count());
        return true;
    case Qt::Key_Up:
        list.setCurrentRow((current > 0 ? current : list.count()) - 1);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        list.setCurrentRow(std::clamp(current + (event.key() == Qt::Key_PageUp ? -page : page), 0, list.count() - 1));
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current < 0)
            return false;
        [[fallthrough]];
    case Qt::Key_Tab:
        accept(std::max(current, 0));
        return true;
    default:
        return false;
    }
}

void Completer::follow(const QKeyEvent &event, const std::function<void()> &edit)
{
    const QChar typed = event.text().isEmpty() ? QChar() : event.text().back();
    const bool offers = SQLScanner::isWordUnit(typed) || typed == u'.' || typed == u' ' || typed == u'`'
                        || (isOpen() && event.key() == Qt::Key_Backspace);
    const QScopedValueRollback following(m_isFollowing, offers);
    const int revision = m_view.document()->revision();
    edit();
    if (offers && m_view.document()->revision() != revision)
        offer(Reason::typing);
}

bool Completer::expectsCode() const
{
    const qsizetype caret = m_view.selection().end;
    SQLScanner scanner = m_view.buffer().scannerNear(std::max(caret - 1, qsizetype(0)));
    auto token = scanner.next();
    while (token && token->end() < caret)
        token = scanner.next();
    if (!token || caret == 0)
        return true;
    const QChar before = token->location > 0 ? m_view.buffer().contentAt(token->location - 1) : QChar();
    using enum SQLToken::Kind;
    const bool isVariable = token->kind == word && (before == u':' || before == u'@');
    return !isVariable && token->kind != string && token->kind != comment && token->kind != number;
}

bool Completer::isSure(const CompletionResult &result, const QString &typed) const
{
    if (typed.isEmpty())
        return result.context.kind == Context::qualified;
    const bool isWhole = std::ranges::any_of(result.items, [&](const Completion &item) {
        return unqualified(item).compare(typed, Qt::CaseInsensitive) == 0;
    });
    return !isWhole && !mayBeAlias(result, typed)
           && unqualified(result.items.front()).startsWith(typed, Qt::CaseInsensitive);
}

bool Completer::mayBeAlias(const CompletionResult &result, const QString &typed) const
{
    const QStringView before = contentBefore(m_view.buffer(), result.replace.location).trimmed();
    const QString previous = wordBefore(before).toString();
    if (SQL::isKeyword(previous, "AS"))
        return true;
    if (result.context.kind == Context::afterTable) {
        return m_engine.catalog.table(previous)
               && (typed.size() == 1 || CompletionEngine::match(typed.toLower(), previous.toLower()));
    }
    const bool followsAValue =
        before.endsWith(u')') || (!previous.isEmpty() && !CompletionEngine::allKeywordSet().contains(previous));
    return result.context.kind == Context::column && followsAValue
           && (typed.size() == 1 || result.items.front().kind != Completion::Kind::keyword);
}

void Completer::offer(Reason reason)
{
    ScriptBuffer &buffer = m_view.buffer();
    const qsizetype probe = std::max(m_view.selection().end - 1, qsizetype(0));
    // Far into a long script the tokens up to the caret may not be read yet, and a key reads them only so long. A
    // list asked for shows once they are read, a slice at a time between events.
    if (reason == Reason::typing && (!buffer.scansNear(probe) || !buffer.scanTowards(probe, statementReadingBudget)))
        return close();
    if (reason == Reason::asked
        && !(buffer.scanTowards(probe, SliceTurn::budget(askedReadingBudget))
             && buffer.readStatementsTowards(probe, SliceTurn::budget(askedReadingBudget))))
        return m_readingAhead.start();
    if (m_view.textCursor().hasSelection() || !expectsCode())
        return close();
    // A statement that takes longer than a key to read, such as a dump's long INSERT, is left alone while typing. So
    // is one far past the statements read so far: it is too long to complete unasked, or too far to read up to.
    const bool isFarPastWhatIsRead = probe - buffer.statements().knownUpTo() > longestCompletedUnasked;
    if (reason == Reason::typing
        && (isFarPastWhatIsRead || !buffer.readStatementsTowards(probe, statementReadingBudget)))
        return close();
    const auto statement = buffer.statementAt(probe);
    if (reason == Reason::typing && statement && statement->length > longestCompletedUnasked)
        return close();
    // Of a long statement the engine reads the end too, for the tables named there, from a place to scan from.
    if (reason == Reason::asked && statement
        && !buffer.scanTowards(statement->end(), SliceTurn::budget(askedReadingBudget)))
        return m_readingAhead.start();
    CompletionResult result = m_engine.complete(
        buffer.contentLength(),
        [&buffer](qsizetype start, qsizetype end) {
            return buffer.contentAround({start, end});
        },
        m_view.selection().end, statement, [&buffer](qsizetype position) { return buffer.scannerNear(position); });
    if (result.items.empty())
        return close();

    m_replaced = {result.replace.location, result.replace.location + result.replace.length};
    const QString typed = buffer.text(m_replaced).remove(u'`');
    if (reason == Reason::typing) {
        const bool isNewName =
            SQL::isKeyword(wordBefore(contentBefore(buffer, m_replaced.start)), "AS") && typed.size() < 3;
        const bool addsNothing =
            result.items.size() == 1 && result.items.front().insert.trimmed() == buffer.text(m_replaced);
        if (isNewName || addsNothing || (typed.isEmpty() && !isWorthOfferingUnasked(result)))
            return close();
    }

    const bool choosesFirst = reason == Reason::asked || isSure(result, typed);
    QTextCursor start = m_view.textCursor();
    start.setPosition(int(m_replaced.start));
    QRect word = m_view.cursorRect(start);
    word.moveTopLeft(m_view.viewport()->mapTo(m_view.window(), word.topLeft()));
    popup().present(std::move(result.items), typed, word);
    if (choosesFirst)
        m_popup->list().setCurrentRow(0);
}

CompletionPopup &Completer::popup()
{
    if (!m_popup || m_popup->parentWidget() != m_view.window()) {
        delete m_popup;
        m_popup = new CompletionPopup(m_view.window());
        connect(&m_popup->list(), &RowList::chosen, this, &Completer::accept);
    }
    return *m_popup;
}

void Completer::accept(int index)
{
    const QString text = m_popup->items()[size_t(index)].insert;
    close();
    m_view.select(m_replaced);
    QTextCursor cursor = m_view.textCursor();
    m_view.buffer().endUndoStep();
    m_view.buffer().insert(cursor, text);
    m_view.setTextCursor(cursor);
    if (text.endsWith(u' '))
        offer(Reason::typing);
}

} // namespace tovra
