#include "Tovra/Editor/ScriptBuffer.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstring>

namespace tovra {

namespace {

constexpr int breakMark = QTextFormat::UserProperty;
/// How far past its end a token's scan can look.
constexpr qsizetype scannerLookahead = 3;
/// A text up to this long is loaded at once; a longer one this much at a time, for a few milliseconds between events.
constexpr qsizetype loadSliceLength = 32 * 1024;
constexpr std::chrono::milliseconds loadBudget{8};

/// What a text document turns into the end of a paragraph. The last two are its own frame markers.
bool isBreak(QChar unit)
{
    const char16_t code = unit.unicode();
    return code == '\n' || code == '\r' || code == QChar::ParagraphSeparator || code == 0xFDD0 || code == 0xFDD1;
}

/// Whether cutting the text there would part a CR LF or a surrogate pair.
bool partsAPair(QStringView text, qsizetype offset)
{
    return offset > 0 && offset < text.size()
           && (text[offset].isLowSurrogate() || (text[offset - 1] == u'\r' && text[offset] == u'\n'));
}

/// How many line feeds and carriage returns the text holds, read four units at a time, since a script can be long.
qsizetype countBreaks(QStringView text)
{
    constexpr quint64 low = 0x7FFF'7FFF'7FFF'7FFF, high = ~low, lanes = 0x0001'0001'0001'0001;
    // A lane's top bit is set when the lane is zero; the product sums the four of them in its top lane.
    const auto zeroLanes = [](quint64 units) {
        return (((~((((units & low) + low) | units)) & high) >> 15) * lanes) >> 48;
    };
    qsizetype count = 0, i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        quint64 units;
        std::memcpy(&units, text.utf16() + i, sizeof units);
        count += qsizetype(zeroLanes(units ^ 0x000A'000A'000A'000A) + zeroLanes(units ^ 0x000D'000D'000D'000D));
    }
    return count + std::ranges::count_if(text.sliced(i), [](QChar unit) { return unit == u'\n' || unit == u'\r'; });
}

/// The text of the span of `content`, with a CR put back before each break at one of the `pairs`.
QString withPairs(const QString &content, const std::vector<qsizetype> &pairs, TextSpan span)
{
    const auto first = std::ranges::lower_bound(pairs, span.start);
    const auto last = std::ranges::lower_bound(pairs, span.end);
    if (first == last)
        return content.mid(span.start, span.length());
    QString text;
    text.reserve(span.length() + (last - first));
    for (auto pair = first; pair != last; ++pair) {
        text.append(content.constData() + span.start, *pair - span.start).append(u'\r');
        span.start = *pair;
    }
    return text.append(content.constData() + span.start, span.length());
}

} // namespace

ScriptBuffer::ScriptBuffer(QTextDocument &document) : QObject(&document), m_document(document)
{
    // The history is kept here, at the cost of the text that each step changed.
    document.setUndoRedoEnabled(false);
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    m_caretSettles.setSingleShot(true);
    m_caretSettles.setInterval(0);
    connect(&m_caretSettles, &QTimer::timeout, this, &ScriptBuffer::settleCaret);
    connect(&m_nextSlice, &QTimer::timeout, this, [this] { isReplacing() ? replaceSlice(loadBudget) : loadSlice(); });
    connect(&document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { mirror(position, added); });
    connect(&document, &QTextDocument::contentsChanged, this, [this] {
        if (std::exchange(m_hasChanged, false))
            emit changed();
    });
}

QString ScriptBuffer::text() const
{
    if (isReplacing() && !m_replacesWhole) {
        const qsizetype rest = m_replacedUpTo + m_replacedLeft;
        return text({0, m_replacedUpTo})
            .append(QStringView(m_loading).sliced(m_replacement.start, m_replacement.length()))
            .append(text({rest, m_content.size()}));
    }
    return isLoading() ? m_loading : text({0, m_content.size()});
}

QString ScriptBuffer::text(TextSpan span) const
{
    return withPairs(m_content, m_pairs, span);
}

QString ScriptBuffer::Snapshot::text() const
{
    return withPairs(content, pairs, {0, content.size()});
}

qsizetype ScriptBuffer::offset(qsizetype position) const
{
    return position + (std::ranges::lower_bound(m_pairs, position) - m_pairs.begin());
}

int ScriptBuffer::position(qsizetype offset) const
{
    const auto firstAfter = std::ranges::partition_point(
        m_pairs, [&](const qsizetype &pair) { return pair + (&pair - m_pairs.data()) < offset; });
    return int(std::clamp(offset - (firstAfter - m_pairs.begin()), qsizetype(0), m_content.size()));
}

void ScriptBuffer::load(const QString &text)
{
    ++m_edits;
    m_nextSlice.stop();
    if (isReplacing()) {
        m_hasFollowed = true;
        m_replacing.endEditBlock();
        m_hasFollowed = false;
        m_replacing = QTextCursor();
    }
    clearHistory();
    m_loading = text.size() > loadSliceLength ? text : QString();
    QTextCursor everything(&m_document);
    everything.select(QTextCursor::Document);
    if (!isLoading()) {
        insert(everything, text);
        clearHistory();
        return;
    }
    everything.removeSelectedText();
    // The view sizes its line numbers for the whole text at once: each change of its width would lay out every line.
    m_loadingLines = countBreaks(text) + 1;
    m_loadedLength = 0;
    m_content.reserve(text.size());
    loadSlice();
}

void ScriptBuffer::loadSlice()
{
    QElapsedTimer clock;
    clock.start();
    QTextCursor end(&m_document);
    end.movePosition(QTextCursor::End);
    do {
        qsizetype next = std::min(m_loading.size(), m_loadedLength + loadSliceLength);
        while (partsAPair(m_loading, next))
            --next;
        insert(end, m_loading.sliced(m_loadedLength, next - m_loadedLength));
        m_loadedLength = next;
    } while (m_loadedLength < m_loading.size() && clock.elapsed() < loadBudget.count());
    if (m_loadedLength < m_loading.size())
        return m_nextSlice.start();
    m_loading = QString();
    emit loaded();
}

qsizetype ScriptBuffer::lineCount() const
{
    return std::max<qsizetype>(m_document.blockCount(), isLoading() ? m_loadingLines : 0);
}

std::optional<TextChange> ScriptBuffer::difference(QStringView old, QStringView text)
{
    if (old == text)
        return std::nullopt;
    qsizetype head = std::ranges::mismatch(old, text).in1 - old.begin();
    while (partsAPair(old, head) || partsAPair(text, head))
        --head;
    qsizetype tail =
        std::mismatch(old.rbegin(), old.rend() - head, text.rbegin(), text.rend() - head).first - old.rbegin();
    while (partsAPair(old, old.size() - tail) || partsAPair(text, text.size() - tail))
        --tail;
    return TextChange{.head = head,
                      .tail = tail,
                      .lineCount = countBreaks(text) + 1,
                      .pairs = text.sliced(head, text.size() - head - tail).count(u"\r\n")};
}

void ScriptBuffer::finishReplacing()
{
    if (isReplacing())
        replaceSlice(std::chrono::milliseconds::max());
}

std::optional<int> ScriptBuffer::replace(const QString &text)
{
    finishReplacing();
    if (isLoading()) {
        load(text);
        return 0;
    }
    const auto change = difference(this->text(), text);
    return change ? replace(text, *change) : std::nullopt;
}

std::optional<int> ScriptBuffer::replace(const QString &text, const TextChange &change)
{
    finishReplacing();
    if (isLoading()) {
        load(text);
        return 0;
    }
    ++m_edits;
    const qsizetype oldLength = m_content.size() + qsizetype(m_pairs.size());
    endUndoStep();
    const TextSpan replacement{change.head, text.size() - change.tail};
    const qsizetype from = position(change.head), removed = position(oldLength - change.tail) - from;
    if (std::max(removed, replacement.length()) > loadSliceLength) {
        startReplacing(from, removed, text, replacement, change.lineCount, true);
        return int(from + replacement.length() - change.pairs);
    }
    QTextCursor cursor(&m_document);
    cursor.setPosition(int(from));
    cursor.setPosition(int(from + removed), QTextCursor::KeepAnchor);
    insert(cursor, text.sliced(replacement.start, replacement.length()));
    endUndoStep();
    return cursor.position();
}

void ScriptBuffer::startReplacing(qsizetype from, qsizetype removed, const QString &source, TextSpan span,
                                  qsizetype lines, bool isWhole)
{
    // Removing or inserting a long text at once would hold the window for as long as it takes.
    m_loading = source.isNull() ? QString(0, u' ') : source;
    m_replacesWhole = isWhole;
    m_loadingLines = lines;
    m_replacedUpTo = from;
    m_replacedLeft = removed;
    m_replacedShift = 0;
    m_replacement = span;
    m_replacing = QTextCursor(&m_document);
    m_replacing.beginEditBlock();
    replaceSlice(loadBudget);
}

void ScriptBuffer::replaceSlice(std::chrono::milliseconds budget)
{
    // The document tells of the edits only when the block closes, so the text is followed here slice by slice.
    // Each slice takes out as much of the old text as it puts in, so that the text after it stays where it is.
    QElapsedTimer clock;
    clock.start();
    const qsizetype from = m_replacedUpTo;
    do {
        qsizetype next = std::min(m_replacement.end, m_replacement.start + loadSliceLength);
        while (next > m_replacement.start && partsAPair(m_loading, next))
            --next;
        const QStringView slice = QStringView(m_loading).sliced(m_replacement.start, next - m_replacement.start);
        m_replacement.start = next;
        QString piece;
        piece.reserve(slice.size());
        std::vector<qsizetype> pairs;
        for (qsizetype at = 0, pair; at < slice.size(); at = pair + 2) {
            pair = slice.indexOf(u"\r\n", at);
            if (pair < 0)
                pair = slice.size();
            piece.append(slice.sliced(at, pair - at));
            if (pair < slice.size()) {
                pairs.push_back(m_replacedUpTo + piece.size());
                piece.append(u'\n');
            }
        }
        qsizetype removed = std::min(m_replacedLeft, piece.isEmpty() ? loadSliceLength : piece.size());
        while (removed < m_replacedLeft && m_content[m_replacedUpTo + removed].isLowSurrogate())
            ++removed;

        m_replacing.setPosition(int(m_replacedUpTo));
        m_replacing.setPosition(int(m_replacedUpTo + removed), QTextCursor::KeepAnchor);
        insert(m_replacing, slice.toString());
        follow(m_replacedUpTo, removed, piece, std::move(pairs));
        m_replacedUpTo += piece.size();
        m_replacedLeft -= removed;
        m_replacedShift += piece.size() - removed;
    } while ((m_replacement.length() > 0 || m_replacedLeft > 0) && clock.elapsed() < budget.count());
    // The layout hears of these lines now, rather than of all of them when the block closes.
    m_document.markContentsDirty(int(from), int(m_replacedUpTo - from));
    if (m_replacement.length() > 0 || m_replacedLeft > 0)
        return m_nextSlice.start();
    m_nextSlice.stop();
    m_loading = QString();
    QTextCursor replacing = std::exchange(m_replacing, QTextCursor());
    m_hasFollowed = true;
    replacing.endEditBlock();
    m_hasFollowed = false;
    endUndoStep();
    if (m_swapping)
        finishSwap(m_replacedUpTo - m_steps[*m_swapping].position);
    emit changed();
    emit loaded();
}

void ScriptBuffer::insert(QTextCursor &cursor, const QString &text)
{
    // One insertion for each run of lines that end alike.
    QStringView lineEnd = u"\n";
    qsizetype inserted = 0;
    const auto insertUpTo = [&](qsizetype end) {
        QTextCharFormat format;
        if (lineEnd != u"\n") {
            format.setProperty(breakMark, lineEnd.toString());
            m_hasMarks = true;
        }
        cursor.insertText(text.mid(inserted, end - inserted), format);
        inserted = end;
    };

    // Text put in by a command is an undo step of its own.
    const bool isCommand = !isLoading() && !m_swapping;
    if (isCommand)
        endUndoStep();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        const QStringView rest = QStringView(text).sliced(i);
        const QStringView found = rest.first(rest.startsWith(u"\r\n") ? 2 : 1);
        if (found != lineEnd) {
            insertUpTo(i);
            lineEnd = found;
        }
        i += found.size() - 1;
    }
    insertUpTo(text.size());
    cursor.endEditBlock();
    if (isCommand)
        endUndoStep();
}

void ScriptBuffer::endUndoStep()
{
    m_isStepOpen = false;
}

void ScriptBuffer::clearHistory()
{
    m_steps.clear();
    m_done = 0;
    m_swapping.reset();
    m_takenOut = QString();
    m_isStepOpen = false;
    m_awaitsCaret = false;
}

void ScriptBuffer::followCaret(int position)
{
    m_caret = position;
}

void ScriptBuffer::settleCaret()
{
    // A long change's caret is placed once it is all in.
    if (!m_awaitsCaret || isReplacing())
        return;
    m_awaitsCaret = false;
    if (m_done > 0)
        m_steps[m_done - 1].caret = offset(std::min<qsizetype>(m_caret, m_content.size()));
}

void ScriptBuffer::record(qsizetype position, qsizetype added, qsizetype removed, QString taken, qsizetype addedLines,
                          qsizetype caret)
{
    using Kind = UndoStep::Kind;
    // What was taken back can't be put back once the text goes another way.
    m_steps.resize(m_done);
    const Kind kind = isReplacing()  ? Kind::other
                      : removed == 0 ? Kind::typing
                      : added == 0   ? Kind::deleting
                                     : Kind::other;
    UndoStep *last = m_isStepOpen && m_done > 0 ? &m_steps.back() : nullptr;
    const bool continues = last && position == last->position + last->length;
    // The slices of one change, characters typed one after another, and those deleted forwards or backwards.
    if (last && continues && (isReplacing() || (kind != Kind::other && kind == last->kind))) {
        last->other.append(taken);
        last->length += added;
    } else if (last && kind == Kind::deleting && last->kind == kind && position + removed == last->position) {
        last->other.prepend(taken);
        last->position = position;
    } else {
        // The text that the slices still take out joins it.
        if (const qsizetype rest = position + added; isReplacing())
            taken.reserve(taken.size() + offset(rest + m_replacedLeft - removed) - offset(rest));
        m_steps.push_back(
            {.position = position, .length = added, .other = std::move(taken), .otherCaret = caret, .kind = kind});
        m_done = m_steps.size();
        last = &m_steps.back();
    }
    last->otherLines -= addedLines;
    last->caret = offset(position + added);
    m_isStepOpen = true;
    m_awaitsCaret = true;
    m_caretSettles.start();
}

std::optional<qsizetype> ScriptBuffer::undo()
{
    finishReplacing();
    if (!canUndo() || isLoading())
        return std::nullopt;
    return swap(--m_done);
}

std::optional<qsizetype> ScriptBuffer::redo()
{
    finishReplacing();
    if (!canRedo() || isLoading())
        return std::nullopt;
    return swap(m_done++);
}

std::optional<qsizetype> ScriptBuffer::swap(size_t index)
{
    settleCaret();
    ++m_edits;
    endUndoStep();
    m_swapping = index;
    UndoStep &step = m_steps[index];
    m_takenOut = QString();
    m_takenOut.reserve(offset(step.position + step.length) - offset(step.position));
    const qsizetype caret = step.otherCaret;
    const QString other = std::exchange(step.other, {});
    if (std::max(step.length, other.size()) > loadSliceLength) {
        startReplacing(step.position, step.length, other, {0, other.size()}, m_document.blockCount() + step.otherLines,
                       false);
        return caret;
    }
    QTextCursor cursor(&m_document);
    cursor.setPosition(int(step.position));
    cursor.setPosition(int(step.position + step.length), QTextCursor::KeepAnchor);
    insert(cursor, other);
    finishSwap(cursor.position() - step.position);
    return caret;
}

void ScriptBuffer::finishSwap(qsizetype length)
{
    UndoStep &step = m_steps[*std::exchange(m_swapping, std::nullopt)];
    step.other = std::exchange(m_takenOut, {});
    step.length = length;
    step.otherLines = -step.otherLines;
    std::swap(step.caret, step.otherCaret);
}

void ScriptBuffer::mirror(int position, int added)
{
    if (m_hasFollowed)
        return;
    // The reported lengths can include the document's final break, which is no part of the text.
    const int length = m_document.characterCount() - 1;
    position = std::min(position, length);
    added = std::min(added, length - position);
    const qsizetype removed = m_content.size() - (length - added);

    QTextCursor cursor(&m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    QString piece = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');

    std::vector<qsizetype> pairs;
    for (QTextBlock line = m_document.findBlock(position).next(); m_hasMarks && line.isValid(); line = line.next()) {
        const int lineBreak = line.position() - 1;
        if (lineBreak >= position + added)
            break;
        const QString mark = line.charFormat().stringProperty(breakMark);
        if (mark.size() == 2)
            pairs.push_back(lineBreak);
        else if (!mark.isEmpty())
            piece[lineBreak - position] = mark[0];
    }

    follow(position, removed, piece, std::move(pairs));
}

void ScriptBuffer::follow(qsizetype position, qsizetype removed, const QString &piece, std::vector<qsizetype> pairs)
{
    // The slices of a load or of a long change go on with what `text` tells already.
    m_edits += !isLoading();
    // The history keeps what each edit but a load's takes out, and where the caret was before it.
    const bool records = !isLoading() || isReplacing();
    QString taken;
    qsizetype addedLines = 0, caret = 0;
    if (records) {
        taken = text({position, position + removed});
        addedLines = countBreaks(piece) - countBreaks(QStringView(m_content).sliced(position, removed));
        caret = offset(std::min<qsizetype>(m_caret, m_content.size()));
    }
    const qsizetype added = piece.size();
    const auto first = std::ranges::lower_bound(m_pairs, position);
    const auto last = std::ranges::lower_bound(m_pairs, position + removed);
    if (added != removed)
        std::for_each(last, m_pairs.end(), [&](qsizetype &pair) { pair += added - removed; });
    // A slice of a long change puts in as many breaks as it takes out, often, and the vector can be long.
    if (last - first == qsizetype(pairs.size()))
        std::ranges::copy(pairs, first);
    else
        m_pairs.insert(m_pairs.erase(first, last), pairs.begin(), pairs.end());
    // Inserting keeps to the room that a load reserved.
    if (removed == 0)
        m_content.insert(position, piece);
    else
        m_content.replace(position, removed, piece);

    while (m_tokenStarts.size() > 1 && m_tokenStarts.back() + scannerLookahead > position)
        m_tokenStarts.pop_back();
    m_hasScannedAll = false;
    m_statements.invalidate(position);
    m_lastFound.reset();
    m_hasChanged = !isLoading();
    if (m_swapping)
        m_takenOut.append(taken);
    else if (records)
        record(position, added, removed, std::move(taken), addedLines, caret);
}

std::optional<SQL::StatementRange> ScriptBuffer::statementAt(qsizetype position)
{
    // The finder reads its last statement each time, and that can be a dump's whole table.
    if (!m_lastFound || position < m_lastFound->codeLocation || position >= m_lastFound->end())
        m_lastFound = m_statements.at(position, m_content);
    return m_lastFound;
}

bool ScriptBuffer::knowsStatementAt(qsizetype position) const
{
    const bool isLastFound = m_lastFound && position >= m_lastFound->codeLocation && position < m_lastFound->end();
    return isLastFound || m_statements.reaches(position);
}

bool ScriptBuffer::readStatementsTowards(qsizetype position, std::chrono::milliseconds budget)
{
    return m_statements.readTowards(position, m_content, std::chrono::steady_clock::now() + budget);
}

bool ScriptBuffer::scanTowards(qsizetype position, std::chrono::milliseconds budget)
{
    if (scansReach(position))
        return true;
    QElapsedTimer clock;
    clock.start();
    SQLScanner scanner(m_content);
    scanner.seek(m_tokenStarts.back());
    while (!scansReach(position) && clock.elapsed() < budget.count()) {
        const auto token = scanner.next();
        if (!token)
            return m_hasScannedAll = true;
        if (token->location >= m_tokenStarts.back() + tokenStartSpacing)
            m_tokenStarts.push_back(token->location);
    }
    return scansReach(position);
}

SQLScanner ScriptBuffer::scannerNear(qsizetype position)
{
    scanTowards(position, std::chrono::milliseconds::max());
    SQLScanner scanner(m_content);
    scanner.seek(std::ranges::upper_bound(m_tokenStarts, position)[-1]);
    return scanner;
}

} // namespace tovra
