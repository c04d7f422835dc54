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

} // namespace

ScriptBuffer::ScriptBuffer(QTextDocument &document) : QObject(&document), m_document(document)
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, [this] { isReplacing() ? replaceSlice(loadBudget) : loadSlice(); });
    connect(&document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { mirror(position, added); });
    connect(&document, &QTextDocument::contentsChanged, this, [this] {
        if (std::exchange(m_hasChanged, false))
            emit changed();
    });
}

QString ScriptBuffer::text(TextSpan span) const
{
    if (m_pairs.empty())
        return m_content.mid(span.start, span.length());
    QString text;
    text.reserve(offset(span.end) - offset(span.start));
    for (auto pair = std::ranges::lower_bound(m_pairs, span.start); pair != m_pairs.end() && *pair < span.end; ++pair) {
        text.append(m_content.constData() + span.start, *pair - span.start).append(u'\r');
        span.start = *pair;
    }
    return text.append(m_content.constData() + span.start, span.length());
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
    m_nextSlice.stop();
    if (isReplacing()) {
        m_hasFollowed = true;
        m_replacing.endEditBlock();
        m_hasFollowed = false;
        m_replacing = QTextCursor();
    }
    m_loading = text.size() > loadSliceLength ? text : QString();
    m_document.setUndoRedoEnabled(false);
    QTextCursor everything(&m_document);
    everything.select(QTextCursor::Document);
    if (!isLoading()) {
        insert(everything, text);
        m_document.setUndoRedoEnabled(true);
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
    // Outside an edit, a cursor that moves lays out the line it comes to, which can be all that is in so far.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    do {
        qsizetype next = std::min(m_loading.size(), m_loadedLength + loadSliceLength);
        while (partsAPair(m_loading, next))
            --next;
        insert(end, m_loading.sliced(m_loadedLength, next - m_loadedLength));
        m_loadedLength = next;
    } while (m_loadedLength < m_loading.size() && clock.elapsed() < loadBudget.count());
    end.endEditBlock();
    if (m_loadedLength < m_loading.size())
        return m_nextSlice.start();
    m_loading = QString();
    m_document.setUndoRedoEnabled(true);
    emit loaded();
}

qsizetype ScriptBuffer::lineCount() const
{
    return std::max<qsizetype>(m_document.blockCount(), isLoading() ? m_loadingLines : 0);
}

std::optional<int> ScriptBuffer::replace(const QString &text)
{
    if (isReplacing())
        replaceSlice(std::chrono::milliseconds::max());
    if (isLoading()) {
        load(text);
        return 0;
    }
    const QString old = this->text();
    if (old == text)
        return std::nullopt;
    qsizetype head = std::ranges::mismatch(old, text).in1 - old.begin();
    while (partsAPair(old, head) || partsAPair(text, head))
        --head;
    qsizetype tail =
        std::mismatch(old.rbegin(), old.rend() - head, text.rbegin(), text.rend() - head).first - old.rbegin();
    while (partsAPair(old, old.size() - tail) || partsAPair(text, text.size() - tail))
        --tail;

    endUndoStep();
    const TextSpan replacement{head, text.size() - tail};
    if (std::max(old.size() - tail - head, replacement.length()) > loadSliceLength) {
        // Removing or inserting a long text at once would hold the window for as long as it takes.
        m_loading = text;
        m_loadingLines = countBreaks(text) + 1;
        m_replacedUpTo = position(head);
        m_replacedLeft = position(old.size() - tail) - m_replacedUpTo;
        m_replacement = replacement;
        m_replacing = QTextCursor(&m_document);
        m_replacing.beginEditBlock();
        const qsizetype end =
            m_replacedUpTo + replacement.length() - QStringView(text).sliced(head, replacement.length()).count(u"\r\n");
        replaceSlice(loadBudget);
        return int(end);
    }
    QTextCursor cursor(&m_document);
    cursor.setPosition(position(head));
    cursor.setPosition(position(old.size() - tail), QTextCursor::KeepAnchor);
    insert(cursor, text.sliced(head, text.size() - head - tail));
    endUndoStep();
    return cursor.position();
}

void ScriptBuffer::replaceSlice(std::chrono::milliseconds budget)
{
    // The document tells of the edits only when the block closes, so the text is followed here slice by slice.
    QElapsedTimer clock;
    clock.start();
    do {
        qsizetype next = std::min(m_replacement.end, m_replacement.start + loadSliceLength);
        while (next > m_replacement.start && partsAPair(m_loading, next))
            --next;
        const QStringView slice = QStringView(m_loading).sliced(m_replacement.start, next - m_replacement.start);
        m_replacement.start = next;
        qsizetype removed = std::min(m_replacedLeft, loadSliceLength);
        while (removed < m_replacedLeft && m_content[m_replacedUpTo + removed].isLowSurrogate())
            ++removed;

        m_replacing.setPosition(int(m_replacedUpTo));
        m_replacing.setPosition(int(m_replacedUpTo + removed), QTextCursor::KeepAnchor);
        insert(m_replacing, slice.toString());
        QString piece;
        piece.reserve(slice.size());
        std::vector<qsizetype> pairs;
        for (qsizetype from = 0, pair; from < slice.size(); from = pair + 2) {
            pair = slice.indexOf(u"\r\n", from);
            if (pair < 0)
                pair = slice.size();
            piece.append(slice.sliced(from, pair - from));
            if (pair < slice.size()) {
                pairs.push_back(m_replacedUpTo + piece.size());
                piece.append(u'\n');
            }
        }
        follow(m_replacedUpTo, removed, piece, std::move(pairs));
        m_replacedUpTo += piece.size();
        m_replacedLeft -= removed;
    } while ((m_replacement.length() > 0 || m_replacedLeft > 0) && clock.elapsed() < budget.count());
    if (m_replacement.length() > 0 || m_replacedLeft > 0)
        return m_nextSlice.start();
    m_nextSlice.stop();
    m_loading = QString();
    m_hasFollowed = true;
    m_replacing.endEditBlock();
    m_hasFollowed = false;
    m_replacing = QTextCursor();
    endUndoStep();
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
}

void ScriptBuffer::endUndoStep()
{
    // A document joins neighbouring edits only while it counts as modified.
    m_document.setModified(false);
}

void ScriptBuffer::mirror(int position, int added)
{
    if (m_hasFollowed) {
        m_hasChanged = true;
        return;
    }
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
    const qsizetype added = piece.size();
    const auto following = m_pairs.erase(std::ranges::lower_bound(m_pairs, position),
                                         std::ranges::lower_bound(m_pairs, position + removed));
    std::for_each(following, m_pairs.end(), [&](qsizetype &pair) { pair += added - removed; });
    m_pairs.insert(following, pairs.begin(), pairs.end());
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
