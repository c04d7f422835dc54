#include "Tovra/Editor/ScriptBuffer.h"

#include "Tovra/Editor/ScriptLayout.h"
#include "Tovra/Kit/TextPieces.h"
#include "TovraCore/Platform/Memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

namespace tovra {

namespace {

constexpr int breakMark = QTextFormat::UserProperty;
/// How far past its end a token's scan can look.
constexpr qsizetype scannerLookahead = 3;
/// A long text is loaded for a few milliseconds at a time between events; of this much first, to be shown.
constexpr qsizetype firstSliceLength = 8 * 1024;
constexpr std::chrono::milliseconds loadBudget{8};
/// A copy apart is made for less at a time, since a key typed on at once waits for the slice under way.
constexpr std::chrono::milliseconds apartBudget{2};
/// How much of a loading text is read for its breaks at a time, and how much of a text shared with another is copied
/// at a time to make it this buffer's own.
constexpr qsizetype countSliceLength = 1024 * 1024, copySliceLength = 1024 * 1024;
/// Undo steps that hold this many units between them are freed on a thread of their own, as are this many statements
/// that an edit makes the buffer forget.
constexpr qsizetype freedApartFrom = 1024 * 1024;
constexpr size_t forgottenApartFrom = 10'000;
/// A content of one chunk keeps room to type into, of this share of its length: an insertion beyond its capacity would
/// copy all of it at once.
constexpr qsizetype typingRoomShare = 64;

qsizetype typingRoom(qsizetype length)
{
    return length / typingRoomShare;
}

/// Whether cutting the text there would part a CR LF or a surrogate pair.
bool partsAPair(QStringView text, qsizetype offset)
{
    return offset > 0 && offset < text.size()
           && (text[offset].isLowSurrogate() || (text[offset - 1] == u'\r' && text[offset] == u'\n'));
}

struct Breaks
{
    qsizetype lines = 0; ///< breaks as the document counts them, a CR LF once
    qsizetype pairs = 0; ///< CR LFs
};

/// Counts the breaks of the text eight units at a time, since a script can be long.
Breaks countBreaks(QStringView text)
{
    using Lanes = qint16 __attribute__((vector_size(16)));
    constexpr qsizetype width = sizeof(Lanes) / sizeof(char16_t);
    // A lane counts up to 32,767 before it is added up.
    constexpr qsizetype run = 32'767 * width;
    const auto read = [&text](qsizetype at) {
        Lanes units;
        std::memcpy(&units, text.utf16() + at, sizeof units);
        return units;
    };
    const Lanes lineFeed = Lanes{} + qint16('\n'), carriageReturn = Lanes{} + qint16('\r');
    const Lanes paragraph = Lanes{} + qint16(QChar::ParagraphSeparator), frame = Lanes{} + qint16(0xFDD1);
    Breaks breaks;
    qsizetype i = 0;
    // Each step reads one unit past its eight, for the LF of a CR LF.
    while (i + width < text.size()) {
        Lanes lines{}, pairs{};
        for (const qsizetype end = std::min(text.size() - width, i + run); i < end; i += width) {
            const Lanes units = read(i);
            const Lanes isReturn = units == carriageReturn;
            lines -= (units == lineFeed) | isReturn | (units == paragraph) | ((units | 1) == frame);
            pairs -= isReturn & (read(i + 1) == lineFeed);
        }
        for (qsizetype lane = 0; lane < width; ++lane) {
            breaks.lines += lines[lane];
            breaks.pairs += pairs[lane];
        }
    }
    for (; i < text.size(); ++i) {
        breaks.lines += endsABlock(text[i]);
        breaks.pairs += text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    }
    breaks.lines -= breaks.pairs;
    return breaks;
}

/// Puts the units of the span of the content onto the end of the text.
void appendUnits(QString &text, const QString &content, qsizetype start, qsizetype end)
{
    text.append(content.constData() + start, end - start);
}

void appendUnits(QString &text, const GapText &content, qsizetype start, qsizetype end)
{
    content.appendTo(text, start, end);
}

/// How many of the marks lie in the span.
qsizetype marksIn(const std::vector<qsizetype> &marks, TextSpan span)
{
    return std::ranges::lower_bound(marks, span.end) - std::ranges::lower_bound(marks, span.start);
}

/// Puts the text of the span of `content` onto the end of the text, with a CR put back before each break at one of the
/// `pairs`, and without the soft breaks.
template <typename Content>
void appendExactText(QString &text, const Content &content, const std::vector<qsizetype> &pairs,
                     const std::vector<qsizetype> &softBreaks, TextSpan span)
{
    auto pair = std::ranges::lower_bound(pairs, span.start);
    const auto pairsEnd = std::ranges::lower_bound(pairs, span.end);
    auto soft = std::ranges::lower_bound(softBreaks, span.start);
    const auto softEnd = std::ranges::lower_bound(softBreaks, span.end);
    while (pair != pairsEnd || soft != softEnd) {
        if (soft == softEnd || (pair != pairsEnd && *pair < *soft)) {
            appendUnits(text, content, span.start, *pair);
            text.append(u'\r');
            span.start = *pair++;
        } else {
            appendUnits(text, content, span.start, *soft);
            span.start = *soft++ + 1;
        }
    }
    appendUnits(text, content, span.start, span.end);
}

/// The same as a text of its own.
template <typename Content>
QString exactText(const Content &content, const std::vector<qsizetype> &pairs, const std::vector<qsizetype> &softBreaks,
                  TextSpan span)
{
    const qsizetype pairsIn = marksIn(pairs, span), softIn = marksIn(softBreaks, span);
    // A whole string without marks is shared.
    if (pairsIn == 0 && softIn == 0)
        return content.mid(span.start, span.length());
    QString text;
    text.reserve(span.length() + pairsIn);
    appendExactText(text, content, pairs, softBreaks, span);
    return text;
}

/// Counts the breaks of the span of the content, in each of its chunks.
Breaks breaksIn(const GapText &content, qsizetype start, qsizetype end)
{
    Breaks breaks;
    for (const QStringView piece : content.pieces(start, end)) {
        const Breaks more = countBreaks(piece);
        breaks.lines += more.lines;
        breaks.pairs += more.pairs;
    }
    return breaks;
}

/// The mark of a soft break, which the content holds as this space.
const QString softMark(u' ');

/// What the document holds for a text that goes in from `at` with soft breaks before the units at `cuts`, and where
/// its CR LFs and soft breaks are.
struct Content
{
    QString text;
    std::vector<qsizetype> pairs;
    std::vector<qsizetype> softBreaks;
};

Content contentOf(QStringView text, const std::vector<qsizetype> &cuts, qsizetype at)
{
    Content content;
    content.text.reserve(text.size() + qsizetype(cuts.size()));
    auto cut = cuts.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cut != cuts.end() && *cut == i) {
            content.softBreaks.push_back(at + content.text.size());
            content.text.append(softMark);
            ++cut;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            content.pairs.push_back(at + content.text.size());
            ++i;
        }
        content.text.append(text[i]);
    }
    return content;
}

/// Follows an edit of the positions from `position` that took `removed` out and put `added` in, with `marks` of its
/// own.
void followMarks(std::vector<qsizetype> &marks, qsizetype position, qsizetype removed, qsizetype added,
                 const std::vector<qsizetype> &inserted)
{
    const auto first = std::ranges::lower_bound(marks, position);
    const auto last = std::ranges::lower_bound(marks, position + removed);
    if (added != removed)
        std::for_each(last, marks.end(), [&](qsizetype &mark) { mark += added - removed; });
    // A slice of a long change puts in as many breaks as it takes out, often, and the vector can be long.
    if (last - first == qsizetype(inserted.size()))
        std::ranges::copy(inserted, first);
    else
        marks.insert(marks.erase(first, last), inserted.begin(), inserted.end());
}

/// How many frees of what a buffer let go of are yet to end. Such a free unmaps memory for a while, and meanwhile the
/// system holds up each mapping that another thread asks for: a slice that takes new memory then waits for as long.
std::atomic<int> freeing = 0;

/// Giving the heap's free pages back locks the heap for as long as it takes, ten milliseconds and more once a long
/// document was freed, and a key that takes memory meanwhile waits for it. So after a free that took at least
/// `quickFree` it waits for a pause in the input; after a shorter one it takes a fraction of that, which no key
/// notices, and is done at once, so that rounds of quick changes don't pile up pages.
constexpr std::chrono::milliseconds inputPause{250}, quickFree{10};

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// When the window last had input from the keyboard or the mouse.
std::atomic<qint64> lastInputAt = 0;

class InputClock : public QObject
{
public:
    using QObject::QObject;

    static void start()
    {
        static QPointer<InputClock> clock;
        if (!clock && qApp && QThread::currentThread() == qApp->thread()) {
            clock = new InputClock(qApp);
            qApp->installEventFilter(clock);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            lastInputAt = steadyMilliseconds();
            break;
        default:
            break;
        }
        return false;
    }
};

/// How many frees have ended since the free pages were last given back, and whether a thread waits to give them back.
std::atomic<int> awaitingGiveBack = 0;
std::atomic<bool> givesBack = false;

/// Gives the free pages back in a pause, again for those freed meanwhile, on a thread of its own, so that the
/// freeing thread goes on meanwhile.
void giveBackInAPause()
{
    ++awaitingGiveBack;
    if (givesBack.exchange(true))
        return;
    startThread([] {
        do {
            for (qint64 quiet; (quiet = steadyMilliseconds() - lastInputAt) < inputPause.count();)
                std::this_thread::sleep_for(std::chrono::milliseconds(inputPause.count() - quiet));
            awaitingGiveBack = 0;
            Memory::giveBackFreePages();
            givesBack = false;
            // A free that ended before the flag was down started no thread: this one gives back for it too.
        } while (awaitingGiveBack > 0 && !givesBack.exchange(true));
    });
}

/// Runs the freeing on the freeing thread, which then gives the heap's free pages back: given back on the main
/// thread, the pages of a document just freed take longer than a frame.
void freeAndGiveBack(std::function<void()> free)
{
    ++freeing;
    freeInBackground([free = std::move(free)] {
        QElapsedTimer clock;
        clock.start();
        free();
        --freeing;
        // What a pause waits to give back would be given back here too.
        if (clock.elapsed() < quickFree.count() && !givesBack)
            Memory::giveBackFreePages();
        else
            giveBackInAPause();
    });
}

/// Empties the value, freeing what it held in that way.
template <class T>
void freeApart(T &value)
{
    freeAndGiveBack([held = std::make_shared<T>(std::exchange(value, T()))] { freeGradually(*held); });
}

/// Deletes the document in that way, since freeing a long one takes longer than a frame. It must be this thread's, or
/// no thread's.
void dispose(QTextDocument *document)
{
    if (document->thread() == QThread::currentThread()) {
        static_cast<ScriptLayout &>(*document->documentLayout()).stop();
        document->setParent(nullptr);
        document->moveToThread(nullptr);
    }
    freeAndGiveBack([document] { delete document; });
}

/// What a worker puts into a new document: the content as it stands, whose chunks it shares, and where its CR LFs and
/// soft breaks are. Joining the chunks first would copy all of it on the main thread.
using Refilled = ScriptBuffer::Held;

/// Puts the content into an empty document as the edits that made it did: each break with its mark, and a soft
/// break as a break.
void fill(QTextDocument &document, const Refilled &script, std::stop_token stop)
{
    const GapText &content = script.content;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    auto pair = script.pairs.begin(), soft = script.softBreaks.begin();
    // Runs of lines whose breaks have the same mark go in at once.
    QString run, runMark;
    const auto putIn = [&] {
        QTextCharFormat format;
        if (!runMark.isEmpty())
            format.setProperty(breakMark, runMark);
        cursor.insertText(run, format);
        run.clear();
    };
    qsizetype from = 0, pieceStart = 0;
    // A chunk at a time, each unit read where its chunk holds it.
    for (const QStringView piece : content.pieces(0, content.size())) {
        const qsizetype pieceEnd = pieceStart + piece.size();
        for (qsizetype i = pieceStart; i < pieceEnd && !stop.stop_requested(); ++i) {
            const QChar unit = piece[i - pieceStart];
            const bool isSoft = soft != script.softBreaks.end() && *soft == i;
            const bool isPair = pair != script.pairs.end() && *pair == i;
            if (!isSoft && !isPair && !endsABlock(unit))
                continue;
            soft += isSoft;
            pair += isPair;
            const QString mark = isSoft          ? softMark
                                 : isPair        ? QString("\r\n")
                                 : unit == u'\n' ? QString()
                                                 : QString(unit);
            if (mark != runMark && !run.isEmpty())
                putIn();
            runMark = mark;
            content.appendTo(run, from, i);
            // A document keeps its frame marks as they are, and any other break as a paragraph's end.
            const bool isFrameMark = (unit.unicode() | 1) == 0xFDD1;
            run.append(isFrameMark ? unit : QChar(QChar::ParagraphSeparator));
            from = i + 1;
            if (run.size() >= 64 * 1024)
                putIn();
        }
        pieceStart = pieceEnd;
    }
    content.appendTo(run, from, content.size());
    putIn();
    cursor.endEditBlock();
}

/// Copies the next slices of the text onto the end of the copy, for about a slice's time between events. Returns
/// whether the copy is whole.
bool copyOn(QString &copy, const GapText &text)
{
    const std::chrono::milliseconds budget = SliceTurn::budget(loadBudget);
    QElapsedTimer clock;
    clock.start();
    do {
        text.appendTo(copy, copy.size(), std::min(copy.size() + copySliceLength, text.size()));
    } while (copy.size() < text.size() && clock.elapsed() < budget.count());
    return copy.size() == text.size();
}

} // namespace

ScriptBuffer::ScriptBuffer(QTextDocument &document) : QObject(&document), m_document(&document)
{
    // The history is kept here, at the cost of the text that each step changed.
    document.setUndoRedoEnabled(false);
    InputClock::start();
    // The slices of a long change are read once it is all in, at its edges too.
    connect(this, &ScriptBuffer::loaded, this, [this] { m_joinPieces.start(); });
    listenTo(document);
}

void ScriptBuffer::runSlice()
{
    // A change that is all in waits for its new document.
    if (m_filling)
        return;
    // Each slice grows the document's arrays, whose old copies would otherwise stay resident in a heap that
    // earlier work left with room for them. A slice that only takes text out grows nothing; the thread that frees
    // what an earlier change let go of gives back its pages itself in a pause of the input, and giving them back
    // here before then would take as long as it will. What this takes comes out of the slice's time.
    QElapsedTimer clock;
    clock.start();
    if ((!isReplacing() || m_replacement.length() > 0) && freeing == 0 && !givesBack)
        Memory::giveBackFreePages();
    if (isReplacing())
        replaceSlice(std::max(SliceTurn::budget(loadBudget) - std::chrono::milliseconds(clock.elapsed()),
                              std::chrono::milliseconds(1)));
    else if (isLoading())
        loadSlice();
    else
        copySlice();
}

ScriptBuffer::~ScriptBuffer()
{
    if (isReplacing())
        emit changeDropped();
    handOverAtEnd();
}

void ScriptBuffer::handOverAtEnd()
{
    // Only those that asked for it: the context of another may be ending with the buffer.
    for (Apart &apart : std::exchange(m_aparts, {})) {
        std::erase_if(apart.takers, [](const ApartTaker &taker) { return !taker.context || !taker.outlivesBuffer; });
        if (apart.takers.empty() || !apart.keepsAsked)
            continue;
        copyApartFor(apart, [] { return true; });
        handOver(apart);
    }
}

std::optional<ScriptBuffer::Held> ScriptBuffer::takeForEnd()
{
    if (isLoading() || isReplacing())
        return std::nullopt;
    handOverAtEnd();
    return Held{std::exchange(m_content, {}), std::exchange(m_pairs, {}), std::exchange(m_softBreaks, {})};
}

void ScriptBuffer::endWithDocument()
{
    QTextDocument *document = m_document;
    delete this;
    dispose(document);
}

void freeGradually(ScriptBuffer::Held &held)
{
    freeGradually(held.content);
    held = {};
}

void ScriptBuffer::Held::appendText(QString &text, TextSpan span) const
{
    appendExactText(text, content, pairs, softBreaks, span);
}

void ScriptBuffer::listenTo(QTextDocument &document)
{
    connect(&document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { mirror(position, added); });
    connect(&document, &QTextDocument::contentsChanged, this, [this] {
        // Pieces are joined as soon as the edit is over, before anything reads the statements.
        if (m_joinPieces.isActive() && !m_isJoining)
            joinMisplacedPieces();
        if (std::exchange(m_hasChanged, false))
            emit changed();
    });
}

QString ScriptBuffer::text() const
{
    if (isReplacing() && !m_replacesWhole) {
        const qsizetype rest = m_replacedUpTo + m_replacedLeft;
        QString whole = text({0, m_replacedUpTo}).append(m_replacingHead);
        if (m_isMove)
            appendMovedText(whole, m_replacement);
        else
            whole.append(QStringView(m_loading).sliced(m_replacement.start, m_replacement.length()));
        return whole.append(m_replacingTail).append(text({rest, m_content.size()}));
    }
    return isLoading() ? m_loading : text({0, m_content.size()});
}

QString ScriptBuffer::text(TextSpan span) const
{
    // A copy of a content that a load shares would not keep the text alive.
    if (m_isSharing && m_pairs.empty())
        return m_content.mid(span.start, span.length());
    // All of a long text without marks is shared, once its chunks are joined. A short one is copied: shared, the memory
    // reserved for a long change that starts from it would go to the copy instead.
    if (span == TextSpan{0, m_content.size()} && goesInBySlices(span.length()) && m_pairs.empty()
        && m_softBreaks.empty()) {
        const QString &all = m_content.whole();
        if (std::vector<QString> letGo = m_content.takeLetGo(); !letGo.empty())
            freeApart(letGo);
        return all;
    }
    return exactText(m_content, m_pairs, m_softBreaks, span);
}

void ScriptBuffer::appendText(QString &text, TextSpan span) const
{
    appendExactText(text, m_content, m_pairs, m_softBreaks, span);
}

void ScriptBuffer::appendMovedText(QString &text, TextSpan span) const
{
    // The slices take the old text out in order, into the change's undo step, and the rest of it follows them in the
    // document.
    const QString &taken = m_hasReplacedSlice ? m_steps[m_done - 1].other : QString();
    if (span.start < taken.size())
        text.append(QStringView(taken).sliced(span.start, std::min(span.end, taken.size()) - span.start));
    if (span.end <= taken.size())
        return;
    const qsizetype ahead = offset(m_replacedUpTo) - taken.size();
    appendText(text, {position(ahead + std::max(span.start, taken.size())), position(ahead + span.end)});
}

QString ScriptBuffer::unbrokenContent(TextSpan span) const
{
    return exactText(m_content, {}, m_softBreaks, span);
}

QString ScriptBuffer::Snapshot::text() const
{
    return text({0, content.isNull() ? chunks.size() : content.size()});
}

QString ScriptBuffer::Snapshot::text(TextSpan span) const
{
    return content.isNull() ? exactText(chunks, pairs, softBreaks, span) : exactText(content, pairs, softBreaks, span);
}

void ScriptBuffer::snapshotApart(const QObject &context, std::function<void(Snapshot)> taken)
{
    copyApart(context, std::move(taken), false);
}

void ScriptBuffer::snapshotAsAsked(const QObject &context, std::function<void(Snapshot)> taken, bool outlivesBuffer)
{
    copyApart(context, std::move(taken), true, outlivesBuffer);
}

void ScriptBuffer::textAsAsked(TextSpan span, const QObject &context, std::function<void(QString)> taken,
                               bool outlivesBuffer)
{
    copyApart(
        context, [taken = std::move(taken)](Snapshot copy) { taken(std::move(copy.content)); }, true, outlivesBuffer,
        span);
}

void ScriptBuffer::copyApart(const QObject &context, std::function<void(Snapshot)> taken, bool keepsAsked,
                             bool outlivesBuffer, std::optional<TextSpan> exact)
{
    dropApart(context);
    // A short one costs little to copy, and a whole text that still loads is the loading text, shared. A long span's
    // copy is made between events even then, which only a load in its place can edit.
    if (exact && !goesInBySlices(exact->length()))
        return taken({text(*exact), {}, {}});
    if (!exact && (isLoading() || !goesInBySlices(m_content.size())))
        return taken(snapshot());
    // A copy under way serves each that asks for the same.
    const auto same = std::ranges::find_if(m_aparts, [&](const Apart &apart) {
        return apart.keepsAsked == keepsAsked && apart.exact == exact && (!keepsAsked || apart.edits == m_edits);
    });
    Apart &apart =
        same != m_aparts.end() ? *same : m_aparts.emplace_back(Apart{.keepsAsked = keepsAsked, .exact = exact});
    if (apart.takers.empty())
        startApart(apart);
    apart.takers.push_back({&context, std::move(taken), outlivesBuffer});
    m_nextApartSlice.start();
}

void ScriptBuffer::startApart(Apart &apart)
{
    apart.edits = m_edits;
    const TextSpan span = apart.exact.value_or(TextSpan{0, m_content.size()});
    QString &copy = apart.copy.content;
    copy.resize(0);
    if (apart.exact) {
        copy.reserve(span.length() + marksIn(m_pairs, span) - marksIn(m_softBreaks, span));
        apart.copy.pairs.clear();
        apart.copy.softBreaks.clear();
    } else {
        copy.reserve(span.length());
        apart.copy.pairs = m_pairs;
        apart.copy.softBreaks = m_softBreaks;
    }
    // Most of the time that a long copy takes would go to faults of its new pages.
    Memory::preferLargePages(copy.constData(), size_t(copy.capacity()) * sizeof(QChar));
    apart.rest = {span};
}

void ScriptBuffer::renewApart(Apart &apart)
{
    if (apart.keepsAsked || apart.edits == m_edits)
        return;
    // Of the text as it is when it is made: an edit meanwhile starts it again, in the memory it has.
    if (isLoading() || !goesInBySlices(m_content.size())) {
        apart.copy = snapshot();
        apart.rest.clear();
    } else {
        startApart(apart);
    }
}

void ScriptBuffer::dropApart(const QObject &context)
{
    for (Apart &apart : m_aparts)
        std::erase_if(apart.takers, [&](const ApartTaker &taker) { return taker.context == &context; });
}

void ScriptBuffer::finishApart(const QObject &context)
{
    const auto waiting = std::ranges::find_if(m_aparts, [&](const Apart &apart) {
        return std::ranges::any_of(apart.takers, [&](const ApartTaker &taker) { return taker.context == &context; });
    });
    if (waiting == m_aparts.end())
        return;
    Apart done = std::move(*waiting);
    m_aparts.erase(waiting);
    renewApart(done);
    copyApartFor(done, [] { return true; });
    handOver(done);
}

void ScriptBuffer::copyApartSlice()
{
    for (Apart &apart : m_aparts)
        std::erase_if(apart.takers, [](const ApartTaker &taker) { return !taker.context; });
    std::erase_if(m_aparts, [](const Apart &apart) { return apart.takers.empty(); });
    if (m_aparts.empty())
        return;
    renewApart(m_aparts.front());
    QElapsedTimer clock;
    clock.start();
    const std::chrono::nanoseconds budget = SliceTurn::budget(apartBudget);
    if (!copyApartFor(m_aparts.front(), [&] { return std::chrono::nanoseconds(clock.nsecsElapsed()) < budget; }))
        return m_nextApartSlice.start();
    Apart done = std::move(m_aparts.front());
    m_aparts.erase(m_aparts.begin());
    if (!m_aparts.empty())
        m_nextApartSlice.start();
    handOver(done);
}

void ScriptBuffer::handOver(const Apart &done)
{
    // A taker may ask for another copy, or end this buffer.
    for (const ApartTaker &taker : done.takers) {
        if (taker.context)
            taker.taken(done.copy);
    }
}

bool ScriptBuffer::copyApartFor(Apart &apart, const std::function<bool()> &goesOn) const
{
    auto &rest = apart.rest;
    QString &copy = apart.copy.content;
    while (!rest.empty() && goesOn()) {
        if (auto *span = std::get_if<TextSpan>(&rest.front())) {
            const qsizetype end = std::min(span->end, span->start + copySliceLength);
            if (apart.exact)
                appendExactText(copy, m_content, m_pairs, m_softBreaks, {span->start, end});
            else
                m_content.appendTo(copy, span->start, end);
            if ((span->start = end) < span->end)
                continue;
        } else {
            copy.append(std::get<QString>(rest.front()));
        }
        rest.erase(rest.begin());
    }
    return rest.empty();
}

void ScriptBuffer::followApart(qsizetype position, qsizetype removed, qsizetype added)
{
    const qsizetype cut = position + removed, shift = added - removed;
    for (Apart &apart : m_aparts | std::views::filter(&Apart::keepsAsked)) {
        std::vector<std::variant<TextSpan, QString>> rest;
        rest.reserve(apart.rest.size() + 2);
        for (auto &piece : apart.rest) {
            const auto *span = std::get_if<TextSpan>(&piece);
            if (!span || span->end <= position) {
                rest.push_back(std::move(piece));
            } else if (span->start >= cut) {
                rest.push_back(TextSpan{span->start + shift, span->end + shift});
            } else {
                if (span->start < position)
                    rest.push_back(TextSpan{span->start, position});
                if (const qsizetype from = std::max(span->start, position), to = std::min(span->end, cut); to > from)
                    rest.push_back(apart.exact ? exactText(m_content, m_pairs, m_softBreaks, {from, to})
                                               : m_content.mid(from, to - from));
                if (span->end > cut)
                    rest.push_back(TextSpan{position + added, span->end + shift});
            }
        }
        apart.rest = std::move(rest);
    }
}

qsizetype ScriptBuffer::offset(qsizetype position) const
{
    return position + (std::ranges::lower_bound(m_pairs, position) - m_pairs.begin())
           - (std::ranges::lower_bound(m_softBreaks, position) - m_softBreaks.begin());
}

int ScriptBuffer::position(qsizetype offset) const
{
    if (m_softBreaks.empty()) {
        const auto firstAfter = std::ranges::partition_point(
            m_pairs, [&](const qsizetype &pair) { return pair + (&pair - m_pairs.data()) < offset; });
        return int(std::clamp(offset - (firstAfter - m_pairs.begin()), qsizetype(0), m_content.size()));
    }
    // The last position with that offset or a smaller one.
    qsizetype low = 0, high = m_content.size();
    while (low < high) {
        const qsizetype middle = high - (high - low) / 2;
        if (this->offset(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return int(low);
}

// A dump's line can be a hundred thousand pieces, so its ends are found by halving: the blocks from one block to
// another are pieces of one line when the breaks between them are that many soft breaks.

QTextBlock ScriptBuffer::firstPiece(QTextBlock block) const
{
    if (block.position() == 0 || !isSoftBreak(block.position() - 1))
        return block;
    const qsizetype last = block.blockNumber(), breaksBefore = softBreaksBefore(block.position());
    qsizetype low = 0, high = last;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const QTextBlock next = m_document->findBlockByNumber(int(middle + 1));
        if (breaksBefore - softBreaksBefore(next.position() - 1) == last - middle)
            high = middle;
        else
            low = middle + 1;
    }
    return m_document->findBlockByNumber(int(low));
}

QTextBlock ScriptBuffer::lastPiece(QTextBlock block) const
{
    if (!block.next().isValid() || !isSoftBreak(block.position() + block.length() - 1))
        return block;
    const qsizetype first = block.blockNumber(), breaksBefore = softBreaksBefore(block.next().position() - 1);
    qsizetype low = first, high = m_document->blockCount() - 1;
    while (low < high) {
        const qsizetype middle = high - (high - low) / 2;
        if (softBreaksBefore(m_document->findBlockByNumber(int(middle)).position()) - breaksBefore == middle - first)
            low = middle;
        else
            high = middle - 1;
    }
    return m_document->findBlockByNumber(int(low));
}

qsizetype ScriptBuffer::lineNumber(qsizetype position) const
{
    const QTextBlock block = m_document->findBlock(int(position));
    return block.blockNumber() + 1 - (std::ranges::lower_bound(m_softBreaks, block.position()) - m_softBreaks.begin());
}

std::optional<TextSpan> ScriptBuffer::find(const QStringMatcher &matcher, TextSpan within, bool isLast) const
{
    const QString &wanted = matcher.pattern();
    const auto search = [&](QStringView text) {
        return isLast ? text.lastIndexOf(wanted, matcher.caseSensitivity()) : matcher.indexIn(text);
    };
    const auto first = std::ranges::lower_bound(m_softBreaks, within.start);
    const auto last = std::ranges::lower_bound(m_softBreaks, within.end);
    if (first == last) {
        // A longer span may lie across the edges of chunks, and is read from a copy.
        const QString copy =
            within.length() > GapText::reach ? m_content.mid(within.start, within.length()) : QString();
        const qsizetype found =
            search(copy.isNull() ? contentAround(within).sliced(within.start, within.length()) : QStringView(copy));
        return found < 0 ? std::nullopt
                         : std::optional(TextSpan{within.start + found, within.start + found + wanted.size()});
    }
    // The span without its soft breaks, and where they were in it.
    QString joined;
    joined.reserve(within.length());
    std::vector<qsizetype> cuts;
    qsizetype from = within.start;
    for (auto soft = first; soft != last; from = *soft++ + 1) {
        m_content.appendTo(joined, from, *soft);
        cuts.push_back(joined.size());
    }
    m_content.appendTo(joined, from, within.end);
    const qsizetype found = search(joined);
    if (found < 0 || wanted.isEmpty())
        return std::nullopt;
    const auto positionOf = [&](qsizetype unit) {
        return within.start + unit + (std::ranges::upper_bound(cuts, unit) - cuts.begin());
    };
    return TextSpan{positionOf(found), positionOf(found + wanted.size() - 1) + 1};
}

void ScriptBuffer::load(const QString &text)
{
    ++m_edits;
    m_nextSlice.stop();
    dropFilling();
    if (isReplacing()) {
        emit changeDropped();
        m_hasFollowed = true;
        m_replacing.endEditBlock();
        m_hasFollowed = false;
        m_replacing = QTextCursor();
        m_replacingHead = m_replacingTail = QString();
        m_room = 0;
    }
    clearHistory();
    // The text of a load under way goes, so what reads it goes first, and the copies as asked keep what they need.
    if (std::exchange(m_isSharing, false)) {
        followApart(0, m_content.size(), 0);
        m_content = QString();
    }
    m_copy = QString();
    m_loading = goesInBySlices(text.size()) ? text : QString();
    QTextCursor everything(m_document);
    everything.select(QTextCursor::Document);
    if (!isLoading()) {
        // A load keeps no history, so what the document held goes at once, not by slices as an edit's would.
        everything.removeSelectedText();
        m_takenOutOfDocument = 0;
        insert(everything, text);
        clearHistory();
        return;
    }
    everything.removeSelectedText();
    // The document copies the little that is left as it takes the rest out.
    m_takenOutOfDocument = 0;
    m_countedLength = 0;
    m_loadingLines = 1;
    m_loadedLength = 0;
    m_isSharing = true;
    // The content will be this text's memory. Copying its chunks out of it costs about half as much in large pages,
    // and their copy takes less than the load.
    if (text.size() > GapText::chunkedFrom)
        startThread([units = text.constData(), size = size_t(text.size()) * sizeof(QChar)] {
            Memory::collapseIntoLargePages(units, size);
        });
    // A screenful goes in at once, to be shown, while the rest waits for the whole text to be read for its breaks. A
    // text that takes no more than one reading has its line numbers' width from the start.
    countSlice();
    insertSlice(firstSliceLength);
    m_nextSlice.start();
}

void ScriptBuffer::loadSlice()
{
    QElapsedTimer clock;
    clock.start();
    const auto hasTime = [&clock, budget = SliceTurn::budget(loadBudget)] { return clock.elapsed() < budget.count(); };
    // The view sizes its line numbers for all the lines at once, since each change of their width would lay out every
    // line; and a text with a CR LF is copied from the start, not once most of it is in.
    while (m_countedLength < m_loading.size() && hasTime())
        countSlice();
    while (m_countedLength == m_loading.size() && m_loadedLength < m_loading.size() && hasTime())
        insertSlice(loadSliceLength);
    if (m_loadedLength < m_loading.size())
        return m_nextSlice.start();
    if (std::exchange(m_isSharing, false))
        m_content = m_loading;
    m_loading = QString();
    emit loaded();
    makeRoom();
}

void ScriptBuffer::countSlice()
{
    qsizetype next = std::min(m_loading.size(), m_countedLength + countSliceLength);
    while (partsAPair(m_loading, next))
        --next;
    const Breaks breaks = countBreaks(QStringView(m_loading).sliced(m_countedLength, next - m_countedLength));
    m_loadingLines += breaks.lines;
    if (breaks.pairs > 0)
        stopSharing();
    m_countedLength = next;
}

void ScriptBuffer::insertSlice(qsizetype length)
{
    qsizetype next = std::min(m_loading.size(), m_loadedLength + length);
    while (partsAPair(m_loading, next))
        --next;
    const QString slice = m_loading.sliced(m_loadedLength, next - m_loadedLength);
    // The content holds a soft break that the text doesn't.
    if (slice.contains(u"\r\n") || !softBreaks(slice, m_document->lastBlock().length() - 1).empty())
        stopSharing();
    QTextCursor end(m_document);
    m_isAppending = m_isSharing;
    // Outside an edit, a cursor that moves lays out the line it comes to, which can be all that is in so far.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    insert(end, slice);
    end.endEditBlock();
    m_isAppending = false;
    if (m_isSharing) {
        m_content = QString::fromRawData(m_loading.constData(), next);
        forgetFrom(m_loadedLength);
    }
    m_loadedLength = next;
}

void ScriptBuffer::stopSharing()
{
    if (!std::exchange(m_isSharing, false))
        return;
    // With room for the soft breaks of long lines, which would otherwise copy all of it near the end, and for typing.
    QString copy;
    copy.reserve(m_loading.size() + m_loading.size() / shortestPiece + typingRoom(m_loading.size()));
    m_content.appendTo(copy, 0, m_content.size());
    m_content = std::move(copy);
}

void ScriptBuffer::copySlice()
{
    // Meanwhile the other may have let go, or an edit made a copy.
    if (ownsWithRoom())
        return freeApart(m_copy);
    m_copy.reserve(m_content.size() + typingRoom(m_content.size()));
    if (!copyOn(m_copy, m_content))
        return m_nextSlice.start();
    // The other may have let go of the old content meanwhile too.
    freeApart(m_content);
    m_content = std::exchange(m_copy, QString());
}

bool ScriptBuffer::ownsWithRoom() const
{
    // An edit of a text in chunks copies a chunk or two at most, whoever else holds them, and has room in them.
    if (m_content.chunkCount() > 1)
        return true;
    const qsizetype room = m_content.capacity() - m_content.size();
    const bool isShort = !goesInBySlices(m_content.size());
    // Half the room to type into.
    const qsizetype least = typingRoom(m_content.size()) - m_content.size() / typingRoomShare / 2;
    return m_content.isDetached() && (isShort || room >= least);
}

void ScriptBuffer::makeRoom()
{
    if (ownsWithRoom() || m_nextSlice.isActive())
        return;
    // A text of its own grows in place, where the memory allows. One that another still holds is copied.
    if (m_content.isDetached())
        m_content.reserve(m_content.size() + typingRoom(m_content.size()));
    if (!ownsWithRoom())
        m_nextSlice.start();
}

qsizetype ScriptBuffer::lineBreaksIn(TextSpan span) const
{
    // Each break ends one of the document's blocks, as each soft break does.
    const int blocks =
        m_document->findBlock(int(span.end)).blockNumber() - m_document->findBlock(int(span.start)).blockNumber();
    return blocks - marksIn(m_softBreaks, span);
}

qsizetype ScriptBuffer::lineCount() const
{
    return std::max<qsizetype>(m_document->blockCount() - qsizetype(m_softBreaks.size()),
                               isLoading() ? m_loadingLines : 0);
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
                      .lineCount = countBreaks(text).lines + 1,
                      .pairs = text.sliced(head, text.size() - head - tail).count(u"\r\n")};
}

void ScriptBuffer::finishReplacing()
{
    if (!m_filling) {
        if (isReplacing())
            replaceSlice(std::chrono::milliseconds::max());
        return;
    }
    // All is in the document already, which closes its edit block at once instead.
    dropFilling();
    closeChange();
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
    const qsizetype oldLength = textLength();
    endUndoStep();
    const TextSpan replacement{change.head, text.size() - change.tail};
    const qsizetype from = position(change.head), removed = position(oldLength - change.tail) - from;
    if (std::max(removed, replacement.length()) > loadSliceLength) {
        reserveFor(removed, replacement.length());
        startReplacing(from, removed, text, replacement, change.lineCount, true);
        // Its soft breaks are known once it is in.
        return isReplacing() ? int(from + replacement.length() - change.pairs)
                             : position(change.head + replacement.length());
    }
    QTextCursor cursor(m_document);
    cursor.setPosition(int(from));
    cursor.setPosition(int(from + removed), QTextCursor::KeepAnchor);
    insert(cursor, text.sliced(replacement.start, replacement.length()));
    endUndoStep();
    return cursor.position();
}

void ScriptBuffer::reserveFor(qsizetype removed, qsizetype added)
{
    // With room for the soft breaks it may need, and the room to type into that a content keeps: growing a content of
    // one chunk near the change's end would copy all of it. It is taken by the first slice.
    const qsizetype length = m_content.size() - removed + added;
    m_room = length + added / shortestPiece + typingRoom(length);
}

void ScriptBuffer::startReplacing(qsizetype from, qsizetype removed, const QString &source, TextSpan span,
                                  qsizetype lines, bool isWhole, bool isMove)
{
    // Removing or inserting a long text at once would hold the window for as long as it takes. A removal puts in
    // an empty text that isn't null, since a null one tells that nothing goes in.
    m_loading = source.isNull() ? QString("") : source;
    m_replacesWhole = isWhole;
    m_isMove = isMove;
    m_loadingLines = lines;
    m_replacedUpTo = from;
    m_replacedLeft = removed;
    m_replacedShift = 0;
    m_hasReplacedSlice = false;
    m_replacement = span;
    m_replacing = QTextCursor(m_document);
    m_replacing.beginEditBlock();
    emit replacingStarted(offset(from) + m_replacingHead.size() + span.length() + m_replacingTail.size());
    replaceSlice(loadBudget);
}

void ScriptBuffer::replaceSlice(std::chrono::milliseconds budget)
{
    // The document tells of the edits only when the block closes, so the text is followed here slice by slice.
    // Each slice takes out as much of the old text as it puts in, so that the text after it stays where it is.
    const bool isTimed = budget != std::chrono::milliseconds::max();
    // A slice takes new memory, for the room of the change and for its undo step, and the system holds that up for
    // as long as another thread unmaps memory. So the slice waits until that is done, unless all is to go in now.
    if (isTimed && freeing > 0)
        return m_nextSlice.start();
    if (m_room > 0)
        m_content.reserve(std::exchange(m_room, 0));
    QElapsedTimer clock;
    clock.start();
    const qsizetype from = m_replacedUpTo;
    const auto hasMoreToPutIn = [this] {
        return m_replacement.length() > 0 || !m_replacingHead.isEmpty() || !m_replacingTail.isEmpty();
    };
    do {
        // A short text that goes in before or after the span goes in whole, as a slice of its own.
        QString part;
        QStringView slice;
        if (!m_replacingHead.isEmpty() || (m_replacement.length() == 0 && !m_replacingTail.isEmpty())) {
            part = std::exchange(m_replacingHead.isEmpty() ? m_replacingTail : m_replacingHead, QString());
            slice = part;
        } else {
            qsizetype next = std::min(m_replacement.end, m_replacement.start + loadSliceLength);
            if (m_isMove) {
                // With the unit after it, to see whether the slice would part a pair.
                appendMovedText(part, {m_replacement.start, std::min(m_replacement.end, next + 1)});
                while (next > m_replacement.start && partsAPair(part, next - m_replacement.start))
                    --next;
                part.truncate(next - m_replacement.start);
                slice = part;
            } else {
                while (next > m_replacement.start && partsAPair(m_loading, next))
                    --next;
                slice = QStringView(m_loading).sliced(m_replacement.start, next - m_replacement.start);
            }
            m_replacement.start = next;
        }
        // The same soft breaks as `insert` puts in.
        const qsizetype column = m_replacedUpTo - m_document->findBlock(int(m_replacedUpTo)).position();
        auto [piece, pairs, breaks] = contentOf(slice, softBreaks(slice, column), m_replacedUpTo);
        qsizetype removed = std::min(m_replacedLeft, piece.isEmpty() ? loadSliceLength : piece.size());
        // What is left of a removal starts a line, so that it reads as it did meanwhile: cut inside a quoted name,
        // the rest of the script would seem to be one statement.
        if (piece.isEmpty() && removed < m_replacedLeft) {
            const qsizetype lineEnd = m_content.around(m_replacedUpTo, m_replacedUpTo + removed)
                                          .sliced(m_replacedUpTo, removed)
                                          .lastIndexOf(u'\n');
            removed = lineEnd >= 0 ? lineEnd + 1 : removed;
        }
        while (removed < m_replacedLeft && m_content[m_replacedUpTo + removed].isLowSurrogate())
            ++removed;

        m_hasReplacedSlice = true;
        m_replacing.setPosition(int(m_replacedUpTo));
        m_replacing.setPosition(int(m_replacedUpTo + removed), QTextCursor::KeepAnchor);
        insert(m_replacing, slice.toString());
        // The soft breaks of the two sides part them differently.
        m_replacedShift += piece.size() - qsizetype(breaks.size())
                           - (unbrokenPosition(m_replacedUpTo + removed) - unbrokenPosition(m_replacedUpTo));
        follow(m_replacedUpTo, removed, piece, std::move(pairs), std::move(breaks));
        m_replacedUpTo += piece.size();
        m_replacedLeft -= removed;
    } while ((hasMoreToPutIn() || m_replacedLeft > 0) && clock.elapsed() < budget.count());
    // The layout hears of these lines now, rather than of all of them when the block closes.
    m_document->markContentsDirty(int(from), int(m_replacedUpTo - from));
    if (hasMoreToPutIn() || m_replacedLeft > 0)
        return m_nextSlice.start();
    m_nextSlice.stop();
    if (refills())
        return refill();
    closeChange();
}

void ScriptBuffer::closeChange()
{
    letGoOfLoading();
    QTextCursor replacing = std::exchange(m_replacing, QTextCursor());
    m_hasFollowed = true;
    replacing.endEditBlock();
    m_hasFollowed = false;
    finishChange();
}

void ScriptBuffer::letGoOfLoading()
{
    // Such as the text of an Undo that put all of a long script back, which the history holds no more.
    if (m_loading.size() >= freedApartFrom)
        freeApart(m_loading);
    m_loading = QString();
}

void ScriptBuffer::finishChange()
{
    // The caret that the step keeps is placed once it is all in.
    if (m_awaitsCaret)
        m_caretSettles.start();
    endUndoStep();
    if (m_swapping)
        finishSwap(m_replacedUpTo - m_steps[*m_swapping].position);
    emit changed();
    emit loaded();
}

bool ScriptBuffer::refills() const
{
    return m_makeDocument && m_content.size() >= refillsFrom && m_takenOutOfDocument >= m_content.size() / 16;
}

void ScriptBuffer::refill()
{
    QTextDocument *document = m_makeDocument();
    document->setUndoRedoEnabled(false);
    static_cast<ScriptLayout &>(*document->documentLayout()).startFilling();
    // The worker fills it alone: it tells no one, and belongs to no thread until it is taken back.
    document->blockSignals(true);
    document->moveToThread(nullptr);
    m_filling = std::make_shared<Filling>(document);
    m_refilling = runInBackground(
        this,
        [filling = m_filling, script = Refilled{m_content, m_pairs, m_softBreaks}](const TaskContext &task) mutable {
            // The content is let go of before the answer arrives, so that the next edit needn't copy it.
            fill(*filling->document, std::exchange(script, {}), task.stopToken());
            filling.reset();
            return true;
        },
        [this](Outcome<bool> filled) {
            if (filled)
                adoptFilled();
            else
                finishReplacing();
        });
}

void ScriptBuffer::adoptFilled()
{
    const std::shared_ptr<Filling> filling = std::exchange(m_filling, {});
    QTextDocument *old = m_document, *document = filling->document;
    filling->isAdopted = true;
    document->moveToThread(thread());
    document->blockSignals(false);
    static_cast<ScriptLayout &>(*document->documentLayout()).filled();
    document->setParent(old->parent());
    // This buffer goes with its document, as the view's part.
    setParent(document);
    disconnect(old, nullptr, this, nullptr);
    m_document = document;
    listenTo(*document);
    m_takenOutOfDocument = 0;
    letGoOfLoading();
    // The old document's edit block is never closed, so it never copies its text.
    m_replacing = QTextCursor();
    emit documentReplaced();
    dispose(old);
    finishChange();
}

void ScriptBuffer::dropFilling()
{
    m_refilling = {};
    m_filling.reset();
}

ScriptBuffer::Filling::~Filling()
{
    if (!isAdopted)
        dispose(document);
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
    const qsizetype from = cursor.selectionStart(), removed = cursor.selectionEnd() - from;
    if (isCommand && goesInBySlices(std::max(text.size(), removed))) {
        // Such as a paste of a long script, or a key over a long selection, which would hold the window for as long
        // as it takes.
        ++m_edits;
        const qsizetype lines = lineCount() + countBreaks(text).lines - lineBreaksIn({from, from + removed});
        reserveFor(removed, text.size());
        startReplacing(from, removed, text, {0, text.size()}, lines, false);
        // Where the slices go in, the cursor would go along with them and be shown far down at each. A change that
        // was all in at once has it behind it.
        cursor.setPosition(int(isReplacing() ? from : m_replacedUpTo));
        return;
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const std::vector<qsizetype> cuts = softBreaks(text, cursor.positionInBlock());
    auto cut = cuts.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cut != cuts.end() && *cut == i) {
            insertUpTo(i);
            insertSoftBreak(cursor);
            ++cut;
        }
        if (!endsABlock(text[i]))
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

bool ScriptBuffer::move(TextSpan span, qsizetype to)
{
    const bool isForwards = to > span.end;
    const TextSpan passed = isForwards ? TextSpan{span.end, to} : TextSpan{to, span.start};
    if (isLoading() || isReplacing() || m_swapping || !goesInBySlices(span.length()) || goesInBySlices(passed.length()))
        return false;
    const QString between = this->text(passed);
    // The moved text's ends, of two units since one may be a soft break, which the text doesn't hold.
    const QString front = text({span.start, span.start + 2}), back = text({span.end - 2, span.end});
    const QStringView first = isForwards ? QStringView(between) : back, second = isForwards ? front : between;
    // Where the two meet, they would read as one CR LF, or one character, that neither holds alone.
    if (!first.isEmpty() && !second.isEmpty()
        && ((first.back() == u'\r' && second.front() == u'\n') || second.front().isLowSurrogate()))
        return false;
    endUndoStep();
    ++m_edits;
    const TextSpan region{std::min(span.start, to), std::max(span.end, to)};
    // The moved text keeps its lines, whose breaks the document holds already.
    const qsizetype lines = lineCount() + lineBreaksIn(span) + countBreaks(between).lines - lineBreaksIn(region);
    const qsizetype moved = offset(span.end) - offset(span.start);
    reserveFor(region.length(), moved + between.size());
    (isForwards ? m_replacingHead : m_replacingTail) = between;
    // The region's old text is the text between and the span, in their order, which its slices take out.
    const qsizetype from = isForwards ? 0 : between.size();
    startReplacing(region.start, region.length(), {}, {from, from + moved}, lines, false, true);
    return true;
}

void ScriptBuffer::insertSoftBreak(QTextCursor &cursor)
{
    QTextCharFormat format;
    format.setProperty(breakMark, softMark);
    m_hasMarks = true;
    cursor.insertText(QString(u'\n'), format);
}

void ScriptBuffer::joinMisplacedPieces()
{
    if (isLoading() || isReplacing() || m_swapping)
        return m_joinPieces.start();
    m_joinPieces.stop();
    const auto isMisplaced = [this](qsizetype soft) {
        return soft == 0 || soft + 1 >= m_content.size() || !mayPart(m_content[soft - 1], m_content[soft + 1]);
    };
    std::vector<qsizetype> misplaced;
    std::ranges::copy_if(m_softBreaks, std::back_inserter(misplaced), isMisplaced);
    if (misplaced.empty())
        return;
    const QScopedValueRollback joining(m_isJoining, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (const qsizetype soft : misplaced | std::views::reverse) {
        cursor.setPosition(int(soft));
        cursor.deleteChar();
    }
    cursor.endEditBlock();
    // Typing goes on in the step that it is in, whose place moves with the breaks taken out before it.
    if (m_isStepOpen && m_done > 0) {
        UndoStep &step = m_steps[m_done - 1];
        const auto joined = [&](qsizetype position) {
            return std::ranges::lower_bound(misplaced, position) - misplaced.begin();
        };
        const qsizetype end = step.position + step.length;
        step.position -= joined(step.position);
        step.length = end - joined(end) - step.position;
    }
}

void ScriptBuffer::endUndoStep()
{
    // A change that goes in by slices is one step, whoever asks meanwhile.
    if (!isReplacing())
        m_isStepOpen = false;
}

void ScriptBuffer::dropStepsFrom(size_t index)
{
    // Freeing a long text takes longer than a frame.
    const auto lengths = m_steps | std::views::drop(index)
                         | std::views::transform([](const UndoStep &step) { return step.other.size(); });
    if (std::accumulate(lengths.begin(), lengths.end(), qsizetype(0)) < freedApartFrom) {
        m_steps.resize(std::min(index, m_steps.size()));
        return;
    }
    std::vector<UndoStep> dropped(std::make_move_iterator(m_steps.begin() + qsizetype(index)),
                                  std::make_move_iterator(m_steps.end()));
    m_steps.resize(index);
    freeApart(dropped);
}

void ScriptBuffer::clearHistory()
{
    dropStepsFrom(0);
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
    dropStepsFrom(m_done);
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
    last->offset = offset(last->position);
    last->textLength = offset(last->position + last->length) - last->offset;
    m_isStepOpen = true;
    m_awaitsCaret = true;
    m_caretSettles.start();
}

QString ScriptBuffer::takenOut() const
{
    // Until its first slice is in, a change has no step of its own.
    if (isReplacing() && !m_swapping && !m_hasReplacedSlice)
        return text({m_replacedUpTo, m_replacedUpTo + m_replacedLeft});
    if (m_done == 0 && !m_swapping)
        return {};
    const QString &taken = m_swapping ? m_takenOut : m_steps[m_done - 1].other;
    // What is left to take out follows what is in already.
    return isReplacing() ? taken + text({m_replacedUpTo, m_replacedUpTo + m_replacedLeft}) : taken;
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
    step.position = position(step.offset);
    step.length = position(step.offset + step.textLength) - step.position;
    m_takenOut = QString();
    m_takenOut.reserve(offset(step.position + step.length) - offset(step.position));
    const qsizetype caret = step.otherCaret;
    const QString other = std::exchange(step.other, {});
    if (std::max(step.length, other.size()) > loadSliceLength) {
        reserveFor(step.length, other.size());
        startReplacing(step.position, step.length, other, {0, other.size()}, lineCount() + step.otherLines, false);
        return caret;
    }
    QTextCursor cursor(m_document);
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
    step.textLength = offset(step.position + length) - step.offset;
    step.otherLines = -step.otherLines;
    std::swap(step.caret, step.otherCaret);
}

void ScriptBuffer::mirror(int position, int added)
{
    if (m_hasFollowed)
        return;
    // A load's own slice is in the text already. Anything else follows a copy of what is in.
    if (m_isAppending)
        return;
    stopSharing();
    // The reported lengths can include the document's final break, which is no part of the text.
    const int length = m_document->characterCount() - 1;
    position = std::min(position, length);
    added = std::min(added, length - position);
    const qsizetype removed = m_content.size() - (length - added);

    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    QString piece = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');

    std::vector<qsizetype> pairs, softBreaks;
    for (QTextBlock line = m_document->findBlock(position).next(); m_hasMarks && line.isValid(); line = line.next()) {
        const int lineBreak = line.position() - 1;
        if (lineBreak >= position + added)
            break;
        const QString mark = line.charFormat().stringProperty(breakMark);
        if (mark.size() == 2)
            pairs.push_back(lineBreak);
        else if (!mark.isEmpty())
            piece[lineBreak - position] = mark[0];
        if (mark == softMark)
            softBreaks.push_back(lineBreak);
    }

    follow(position, removed, piece, std::move(pairs), std::move(softBreaks));
}

void ScriptBuffer::follow(qsizetype position, qsizetype removed, const QString &piece, std::vector<qsizetype> pairs,
                          std::vector<qsizetype> softBreaks)
{
    // The slices of a load or of a long change go on with what `text` tells already.
    m_edits += !isLoading();
    // The history keeps what each edit but a load's takes out, and where the caret was before it.
    const bool records = !isLoading() || isReplacing();
    QString taken;
    qsizetype addedLines = 0, caret = 0;
    if (records) {
        taken = text({position, position + removed});
        addedLines = countBreaks(piece).lines - breaksIn(m_content, position, position + removed).lines;
        caret = offset(std::min<qsizetype>(m_caret, m_content.size()));
    }
    const qsizetype added = piece.size();
    followApart(position, removed, added);
    followMarks(m_pairs, position, removed, added, pairs);
    followMarks(m_softBreaks, position, removed, added, softBreaks);
    // Inserting keeps to the room that a load reserved. All of a text shared with another goes without a copy.
    m_content.replace(position, removed, piece);
    // The last hold on the string that a long script was opened as.
    if (std::vector<QString> letGo = m_content.takeLetGo(); !letGo.empty())
        freeApart(letGo);
    m_words.follow(position, removed, added);
    m_takenOutOfDocument += removed;
    m_copy = QString();
    forgetFrom(position);
    m_hasChanged = !isLoading();
    // An edit that joins pieces changes neither the text nor the history, whose steps find their places by offsets.
    if (m_isJoining)
        return;
    if (m_swapping)
        m_takenOut.append(taken);
    else if (records)
        record(position, added, removed, std::move(taken), addedLines, caret);
    if (isLoading())
        return;
    makeRoom();
    // The units beside a soft break at either edge of the edit may be new to it.
    if (isSoftBreak(position - 1) || isSoftBreak(position + added))
        m_joinPieces.start();
}

void ScriptBuffer::forgetFrom(qsizetype position)
{
    while (m_scanStarts.size() > 1 && m_scanStarts.back().position + scannerLookahead > position)
        m_scanStarts.pop_back();
    m_hasScannedAll = false;
    // Freeing those of a long script read to its end would take longer than a frame.
    if (std::deque<SQL::StatementRange> forgotten = m_statements.invalidate(position);
        forgotten.size() > forgottenApartFrom)
        freeApart(forgotten);
    m_lastFound.reset();
}

std::optional<SQL::StatementRange> ScriptBuffer::statementAt(qsizetype position)
{
    // The finder reads its last statement each time, and that can be a dump's whole table.
    if (!m_lastFound || position < m_lastFound->codeLocation || position >= m_lastFound->end()) {
        readStatements(position, std::chrono::steady_clock::time_point::max());
        m_lastFound = m_statements.chosen(position);
    }
    return m_lastFound;
}

bool ScriptBuffer::knowsStatementAt(qsizetype position) const
{
    const bool isLastFound = m_lastFound && position >= m_lastFound->codeLocation && position < m_lastFound->end();
    return isLastFound || m_statements.knows(position);
}

bool ScriptBuffer::readStatementsTowards(qsizetype position, std::chrono::milliseconds budget)
{
    return readStatements(position, std::chrono::steady_clock::now() + budget);
}

bool ScriptBuffer::readStatements(qsizetype position, std::chrono::steady_clock::time_point until)
{
    constexpr qsizetype unheld = std::numeric_limits<qsizetype>::max();
    while (true) {
        const qsizetype from = m_statements.readsFrom();
        // The view holds the chunk where the reading goes on, and only so much past it: the reading pauses at its
        // first token past the chunk, and goes on in the view of the next.
        const QStringView script = m_content.from(from);
        const bool isHeld = script.size() < m_content.size();
        const qsizetype edge = m_content.chunkEnd(from);
        const bool reached =
            m_statements.readTowards(position, script, until, isHeld ? edge : unheld, isHeld ? script.size() : unheld);
        const auto paused = m_statements.pausedAt();
        if (reached || !isHeld || !paused || std::chrono::steady_clock::now() >= until)
            return reached;
        // A token that lies across the edge and reaches past what the view holds is read in a copy that holds it,
        // and the reading pauses after it.
        if (*paused < edge) {
            const QString across = m_content.mid(*paused, std::min(m_content.size() - *paused, 2 * GapText::reach));
            const QStringView copy(across.constData() - *paused, *paused + across.size());
            if (m_statements.readTowards(position, copy, until, *paused + 1,
                                         copy.size() < m_content.size() ? copy.size() : unheld))
                return true;
            // Where no copy holds the token, the reading can't get on.
            if (m_statements.pausedAt() == paused)
                return false;
        }
    }
}

bool ScriptBuffer::scanTowards(qsizetype position, std::chrono::milliseconds budget)
{
    if (scansReach(position))
        return true;
    QElapsedTimer clock;
    clock.start();
    SQLScanner scanner = scannerFrom(m_scanStarts.back());
    // The view holds the chunk where the scan goes on, and only so much past it.
    qsizetype edge = m_content.chunkEnd(m_scanStarts.back().position);
    qsizetype held = m_content.viewEnd(m_scanStarts.back().position);
    // The clock is read at each token start kept, as reading it takes longer than reading a token.
    while (!scansReach(position)) {
        const auto token = scanner.next();
        if (held < m_content.size() && (!token || token->location >= edge || token->end() >= held)) {
            // The scan goes on from its first token past the chunk, in the view of the next. A token that lies
            // across the edge and reaches past what the view holds is white space, or a word longer than any piece,
            // and goes on from the edge.
            const bool isPast = token && token->location >= edge;
            const ScanStart at{isPast ? token->location : edge, isPast ? token->continues : SQLScanner::Open::nothing};
            if (at.position > m_scanStarts.back().position)
                m_scanStarts.push_back(at);
            // A long word may have taken the scan past the edge already.
            const ScanStart goesOn = m_scanStarts.back();
            scanner = scannerFrom(goesOn);
            edge = m_content.chunkEnd(goesOn.position);
            held = m_content.viewEnd(goesOn.position);
            continue;
        }
        if (!token)
            return m_hasScannedAll = true;
        if (token->location < m_scanStarts.back().position + tokenStartSpacing)
            continue;
        m_scanStarts.push_back({token->location, token->continues});
        // Inside a long word each piece is a token, and no quote or comment opens. A later stretch of a long quote
        // or comment may hold word units only, but goes on inside it.
        const bool isInside = token->continues != SQLScanner::Open::nothing;
        if (const qsizetype end = isInside ? 0 : m_words.inAWordUpTo(token->location); end > token->location) {
            for (auto soft = std::ranges::upper_bound(m_softBreaks, token->location);
                 soft != m_softBreaks.end() && *soft < end; ++soft)
                if (*soft + 1 >= m_scanStarts.back().position + tokenStartSpacing)
                    m_scanStarts.push_back({*soft + 1, SQLScanner::Open::nothing});
            scanner.seek(m_scanStarts.back().position);
        }
        if (clock.elapsed() >= budget.count())
            break;
    }
    return scansReach(position);
}

SQLScanner ScriptBuffer::scannerNear(qsizetype position)
{
    scanTowards(position, std::chrono::milliseconds::max());
    return scannerFrom(std::ranges::upper_bound(m_scanStarts, position, {}, &ScanStart::position)[-1]);
}

SQLScanner ScriptBuffer::scannerFrom(ScanStart start) const
{
    SQLScanner scanner(m_content.from(start.position));
    // A quote that goes on for megabytes would otherwise be read to its end by whoever reads a token of it.
    scanner.setLongestToken(tokenStartSpacing);
    scanner.seek(start.position, start.open);
    return scanner;
}

} // namespace tovra
