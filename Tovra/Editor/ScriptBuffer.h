#pragma once

#include "Tovra/Editor/GapText.h"
#include "Tovra/Editor/SliceTurn.h"
#include "Tovra/Editor/WordRuns.h"
#include "Tovra/Model/Task.h"
#include "TovraCore/SQL/Splitter.h"

#include <QObject>
#include <QPointer>
#include <QStringMatcher>
#include <QTextBlock>
#include <QTextCursor>

#include <stop_token>
#include <variant>

class QTextDocument;

namespace tovra {

/// From `start` up to `end`, in the positions of a text document.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    bool operator==(const TextSpan &) const = default;
};

/// Where a new text differs from an old one, and what a replacement needs to know of the new one.
struct TextChange
{
    qsizetype head = 0;      ///< the units that both start with
    qsizetype tail = 0;      ///< and that both end with, after those
    qsizetype lineCount = 1; ///< of the new text
    qsizetype pairs = 0;     ///< the CR LFs of the new text between the two

    bool operator==(const TextChange &) const = default;
};

/// Keeps the exact text of a document, and finds its tokens and statements without reading all of it after an edit.
///
/// A document knows one kind of line break, but in a string literal the kind is data. So text goes in through this
/// class, which marks each break with what it stands for. A line of more than a thousand units or two goes in as
/// several blocks, "pieces", parted by soft breaks that stand for nothing in the text: the document then lays out no
/// long block. A soft break falls after a space or a comma, or else between two letters or digits, where a row could
/// wrap.
///
/// It keeps the undo history too, in place of the document's: each step holds its place and the exact text of its
/// other side, so that it costs about the text it changed, and a long one goes back a slice at a time.
///
/// A document keeps the text that edits take out until it copies all that is left into a new text at once, on the
/// main thread. So a long change that takes out much of a long script ends in a new document instead, filled with
/// the same text on a worker while the change still counts as going in; the old one is freed on the freeing thread.
class ScriptBuffer : public QObject
{
    Q_OBJECT

public:
    /// The document must be empty. It owns the buffer, as does each document that replaces it.
    explicit ScriptBuffer(QTextDocument &document);
    ~ScriptBuffer() override;

    /// The document that holds the text, which `documentReplaced` tells of.
    QTextDocument &document() const { return *m_document; }
    /// Makes the empty documents that may take the present one's place: laid out by a `ScriptLayout`, with no
    /// parent. Without it, every change ends in the present document.
    void setDocumentMaker(std::function<QTextDocument *()> make) { m_makeDocument = std::move(make); }

    /// The text, position for position with the document: a CR LF is only its LF here, and a soft break is a space,
    /// which the scanner reads as the same tokens as without it. It is held in chunks, so a reader
    /// takes a window of it, or a copy.
    const GapText &content() const { return m_content; }
    qsizetype contentLength() const { return m_content.size(); }
    QChar contentAt(qsizetype position) const { return m_content[position]; }
    /// The longest span that `contentAround` holds, and how far past its position a scanner near it reads right.
    static constexpr qsizetype windowReach = GapText::reach - 64 * 1024;
    /// A view that counts positions from the content's start and holds the span, which is at most `windowReach` long;
    /// outside the span it may hold other units. It is good until the next edit, and never beyond the event.
    QStringView contentAround(TextSpan span) const { return m_content.around(span.start, span.end); }
    /// The whole text, also while it is still being loaded, and the one that a change going in by slices ends with.
    QString text() const;
    QString text(TextSpan span) const;
    /// Puts the exact text of the span onto the end of the text, as `text(span)` makes it, with no copy between.
    void appendText(QString &text, TextSpan span) const;
    /// The whole text, to be read on another thread: taking one costs a copy of where the CR LFs are, at most. It
    /// shares the content, so an edit while another thread holds it copies what it edits, or all of a content of
    /// one chunk: it is for a text that takes no edits meanwhile, such as one that Format reads.
    struct Snapshot
    {
        QString content;
        std::vector<qsizetype> pairs;
        std::vector<qsizetype> softBreaks;
        /// The content in its chunks instead, where `content` is null: joined here, they would be copied on the
        /// thread that takes the snapshot.
        GapText chunks;

        QString text() const;
        QString text(TextSpan span) const;
    };
    Snapshot snapshot() const
    {
        if (isLoading())
            return {text(), {}, {}};
        if (m_content.isOneString())
            return {m_content.whole(), m_pairs, m_softBreaks};
        return {QString(), m_pairs, m_softBreaks, m_content};
    }
    /// The same with a text of its own, for a worker that reads it while the text may be edited: an edit of a text
    /// that a worker still holds would copy all of it at once. A long text is copied a slice at a time between events,
    /// and an edit meanwhile starts the copy again from the new text. `taken` gets it on this thread, unless the
    /// context is gone by then; a later call from the same context takes the place of one that waits, and those of
    /// other contexts share the copy.
    void snapshotApart(const QObject &context, std::function<void(Snapshot)> taken);
    /// The same, of the text as it is at the call, such as the text that a run was asked for: the copy follows each
    /// edit meanwhile, and keeps what the edit takes out. Calls with no edit between them share the copy. One that
    /// `outlivesBuffer` still gets it, made at once, when the buffer ends first, as long as its context is there.
    void snapshotAsAsked(const QObject &context, std::function<void(Snapshot)> taken, bool outlivesBuffer = false);
    /// The call of that context that waits for its copy gets none.
    void dropApart(const QObject &context);
    /// What the buffer holds, as it stands: the content in its chunks, and where its CR LFs and soft breaks are.
    struct Held
    {
        GapText content;
        std::vector<qsizetype> pairs;
        std::vector<qsizetype> softBreaks;

        bool hasMarks() const { return !pairs.empty() || !softBreaks.empty(); }
        /// Puts the exact text of the span onto the end of the text.
        void appendText(QString &text, TextSpan span) const;
    };
    /// Empties it, giving the pages of a long string that it was the last to hold back gradually.
    friend void freeGradually(Held &held);
    /// Gives up what it holds, for a buffer that is about to end, once the copies that outlive it are made: the one
    /// who takes it reads the text as it was, at no cost now. Nothing while a text or a change still goes in.
    /// Afterwards the buffer holds nothing, and may only end.
    std::optional<Held> takeForEnd();
    /// Deletes the buffer, and then its document, which no view shows any more, on the freeing thread: freeing a long
    /// one takes longer than a frame.
    void endWithDocument();
    /// The exact text of the span as it is at the call, such as a long selection that was copied: made as that copy
    /// is, also while a text is loaded, with its CR LFs and soft breaks resolved a slice at a time. A short span is
    /// read at once.
    void textAsAsked(TextSpan span, const QObject &context, std::function<void(QString)> taken,
                     bool outlivesBuffer = false);
    /// Makes what the context waits for at once and hands it over, to all that wait for the same copy.
    void finishApart(const QObject &context);
    /// The document's position for an offset into `text`, and the reverse. Both sides of a soft break have the same
    /// offset, whose position is the start of the piece after it.
    int position(qsizetype offset) const;
    qsizetype offset(qsizetype position) const;
    /// Whether the document's break at the position is a soft one.
    bool isSoftBreak(qsizetype position) const { return std::ranges::binary_search(m_softBreaks, position); }
    /// The position as it would be without the soft breaks before it, and the content of the span without those in
    /// it: positions that count a CR LF as one unit, as a `CaretMap` does.
    qsizetype unbrokenPosition(qsizetype position) const { return position - softBreaksBefore(position); }
    QString unbrokenContent(TextSpan span) const;
    /// The first piece of the line that the block is a piece of, and the last.
    QTextBlock firstPiece(QTextBlock block) const;
    QTextBlock lastPiece(QTextBlock block) const;
    /// The number of the line that the position is in, from 1.
    qsizetype lineNumber(qsizetype position) const;
    /// The first match of the matcher that lies in the span, or the last, as a span of the document: a match may
    /// cross a soft break, and never holds the space that one stands as.
    std::optional<TextSpan> find(const QStringMatcher &matcher, TextSpan within, bool isLast = false) const;

    /// Starts anew, with nothing to undo. A long text goes into the document a slice at a time between events, so
    /// that the window stays responsive; `loaded` tells when it is all in. Meanwhile `content` holds what is in, and
    /// nothing but another `load` may change the document. A load in place of one under way ends that one; a short
    /// text goes in at once, and nothing tells. The text is shared, not copied, when it has no CR LF.
    void load(const QString &text);
    bool isLoading() const { return !m_loading.isNull(); }
    /// Whether a text of that length goes in a slice at a time.
    static bool goesInBySlices(qsizetype length) { return length > loadSliceLength; }
    /// How many lines the text has, or will have once it is loaded.
    qsizetype lineCount() const;
    /// Replaces what differs, as an undo step of its own. Returns the position after it; nothing if all is the same.
    /// During a load it loads the text anew. A long change goes in a slice at a time between events, as a load does,
    /// and stays one undo step: `isReplacing` tells, and `loaded` tells when it is done. The position it returns then
    /// counts none of the soft breaks still to go in; `replacingStarted` tells where it ends in the text.
    std::optional<int> replace(const QString &text);
    /// As `replace`, with the difference to the present text found already, such as on a worker.
    std::optional<int> replace(const QString &text, const TextChange &change);
    /// Reads both texts whole, on any thread. Nothing if they are the same.
    static std::optional<TextChange> difference(QStringView old, QStringView text);
    bool isReplacing() const { return !m_replacing.isNull(); }
    /// Puts the rest of a change that goes in by slices in at once.
    void finishReplacing();
    /// Of a change that goes in by slices: the positions before `newUpTo` hold the new text, and from there on the
    /// document holds the old text. Without the soft breaks before them, as `unbrokenPosition` counts, those
    /// positions of the old text were `shift` fewer.
    struct Progress
    {
        qsizetype newUpTo = 0;
        qsizetype shift = 0;
    };
    std::optional<Progress> replacingProgress() const
    {
        return isReplacing() ? std::optional(Progress{m_replacedUpTo, m_replacedShift}) : std::nullopt;
    }
    /// Puts the text in place of the cursor's selection, and the cursor behind it. A long text, or one in place of a
    /// long selection, goes in a slice at a time as a long change does, with the cursor before it until it is in;
    /// `replacingStarted` tells where it ends.
    void insert(QTextCursor &cursor, const QString &text);
    /// Moves a long span to a position a short way off, as `insert` would put the text between them and the span in
    /// place of both, swapped, without making that text first: its slices read the span from what they take out.
    /// Returns false, changing nothing, where it can't: the span is short, or far off, or a change or a load goes in.
    bool move(TextSpan span, qsizetype to);
    /// Counts the changes of `text`, from any source.
    quint64 edits() const { return m_edits; }
    /// Keeps the next edit out of the undo step before it. Typed characters join one step, as do deleted ones, until
    /// then; any other edit is a step of its own, and a change that goes in by slices stays one until it is in.
    void endUndoStep();
    /// Takes back the last step, or puts back the last one taken back. A long one goes in a slice at a time, as a
    /// long change does, and `loaded` tells when it is in. Returns where the caret was on that side of the step, as
    /// an offset into `text`; nothing when there is no such step. Neither may be called while a change goes in.
    std::optional<qsizetype> undo();
    std::optional<qsizetype> redo();
    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    /// The exact text that the last step in the text took out of the document, without a copy: after an edit, what
    /// it and the edits it joins took out. Of a change that still goes in, a copy of all that it takes out.
    QString takenOut() const;
    /// Where the view's caret is now, which the undo step of the next edit keeps.
    void followCaret(int position);

    /// A scanner of `content` that stands at or a little before the position, and reads right for `windowReach` units
    /// past it at least; beyond, it may end early. It is good until the next edit, and never beyond the event. It gives
    /// a long quote or comment a stretch at a time, as `SQLScanner::setLongestToken` tells.
    SQLScanner scannerNear(qsizetype position);
    /// Whether `scannerNear` comes without reading the tokens before the position.
    bool scansReach(qsizetype position) const
    {
        return m_hasScannedAll || m_scanStarts.back().position + tokenStartSpacing > position;
    }
    /// Reads the tokens up to the position for about the time given, and returns whether it got there.
    bool scanTowards(qsizetype position, std::chrono::milliseconds budget);
    /// How far past what has been read a key or a paint reads on towards its place. Farther, the few milliseconds it
    /// has would not get there, and it leaves the reading to the turns between events.
    static constexpr qsizetype keyReadingReach = 256 * 1024;
    /// Whether the tokens up to the position are read, or lie within that reach.
    bool scansNear(qsizetype position) const
    {
        return m_hasScannedAll || position - m_scanStarts.back().position <= keyReadingReach;
    }
    /// The same of the statements, which take about four times as long to read.
    bool readsStatementsNear(qsizetype position) const
    {
        return position - m_statements.knownUpTo() <= keyReadingReach / 4;
    }
    /// Chooses as `SQL::statement` does.
    std::optional<SQL::StatementRange> statementAt(qsizetype position);
    /// Whether `statementAt` answers without reading: neither the statements before the position, nor again the last
    /// one read, which can be megabytes.
    bool knowsStatementAt(qsizetype position) const;
    /// Reads the statements up to the position for about the time given, and returns whether it got there.
    bool readStatementsTowards(qsizetype position, std::chrono::milliseconds budget);
    SQL::StatementFinder &statements() { return m_statements; }
    /// The edges of the words that soft breaks part.
    WordRuns &words() { return m_words; }

signals:
    /// The text was edited. A load that takes slices tells through `loaded` instead, and a change that takes slices
    /// tells through both once it is in.
    void changed();
    void loaded();
    /// A change started to go in a slice at a time, as `isReplacing` tells; what it puts in ends at that offset into
    /// the new text. It may be all in before this returns.
    void replacingStarted(qsizetype end);
    /// A long change ends in a new document, with the same text as the old one, which goes once this returns.
    void documentReplaced();
    /// A change that goes in by slices is left as it stands, by a load or as the buffer goes; `takenOut` still tells
    /// what it takes out.
    void changeDropped();

private:
    static constexpr qsizetype tokenStartSpacing = 1024;
    /// A text up to this long is loaded at once; a longer one this much at a time.
    static constexpr qsizetype loadSliceLength = 32 * 1024;
    /// A content shorter than this is copied by its document in a few tens of milliseconds, for which a second
    /// document, some three times the text, would be too dear.
    static constexpr qsizetype refillsFrom = 16'000'000;

    /// Where a scan can start: a token's start, or a place inside a quote or a comment.
    struct ScanStart
    {
        qsizetype position = 0;
        SQLScanner::Open open = SQLScanner::Open::nothing;
    };

    /// One step of the undo history, with the side of it that the document holds now, and the other.
    struct UndoStep
    {
        enum class Kind { typing, deleting, other };

        qsizetype position = 0;
        qsizetype length = 0; ///< of the side in the document, in its positions
        /// The same in the text: a side put back is split anew, so the positions are found again from these.
        qsizetype offset = 0;
        qsizetype textLength = 0;
        QString other;            ///< the exact text of the other side
        qsizetype otherLines = 0; ///< how many lines more the other side has
        qsizetype caret = 0;      ///< offsets of the caret with this side and with the other
        qsizetype otherCaret = 0;
        Kind kind = Kind::other;
    };

    /// Gives the content room for a change that goes in by slices, that takes out and puts in that much, before its
    /// first slice: growing by doubling, one of the slices would copy all of it. A content in chunks needs none.
    void reserveFor(qsizetype removed, qsizetype added);
    /// Puts a long text in place of the positions from `from`, a slice at a time: all of `source`, or the span of it;
    /// of a move, the span of the text that the change takes out, and `source` is not read.
    void startReplacing(qsizetype from, qsizetype removed, const QString &source, TextSpan span, qsizetype lines,
                        bool isWhole, bool isMove = false);
    /// Of a move that goes in: puts the span of the text that it takes out onto the end of the text, from what its
    /// slices took out so far and from what the document still holds of it.
    void appendMovedText(QString &text, TextSpan span) const;
    /// Keeps the edit in the history: what it took out of the document, how many lines more it left, and where the
    /// caret was before it.
    void record(qsizetype position, qsizetype added, qsizetype removed, QString taken, qsizetype addedLines,
                qsizetype caret);
    /// Puts the other side of the step in.
    std::optional<qsizetype> swap(size_t index);
    /// Keeps what the swap took out as the step's other side, and the side put in, that long, as its own.
    void finishSwap(qsizetype length);
    /// Lets go of the steps from the index on.
    void dropStepsFrom(size_t index);
    void clearHistory();
    /// Keeps where the caret is as the last step's own, once the edit is over.
    void settleCaret();

    /// Parts the pieces of a long line at the cursor.
    void insertSoftBreak(QTextCursor &cursor);
    /// Joins the pieces at each soft break that an edit left where it may not stand, such as between a slash and
    /// a star, where the space it stands as would part a comment's opening. It waits while a change goes in.
    void joinMisplacedPieces();
    void mirror(int position, int added);
    /// Follows an edit of the document from `position` that removed that much and put `piece` in, with its CR LFs
    /// and its soft breaks.
    void follow(qsizetype position, qsizetype removed, const QString &piece, std::vector<qsizetype> pairs,
                std::vector<qsizetype> softBreaks = {});
    /// How many of the breaks that count as lines lie in the span of the document, without reading it.
    qsizetype lineBreaksIn(TextSpan span) const;
    qsizetype softBreaksBefore(qsizetype position) const
    {
        return std::ranges::lower_bound(m_softBreaks, position) - m_softBreaks.begin();
    }
    /// The length of `text`.
    qsizetype textLength() const
    {
        return m_content.size() + qsizetype(m_pairs.size()) - qsizetype(m_softBreaks.size());
    }
    /// Drops what was read of the text from the position on.
    void forgetFrom(qsizetype position);
    void loadSlice();
    void countSlice();
    void insertSlice(qsizetype length);
    /// Goes on with a copy of what is in of the loading text.
    void stopSharing();
    /// Whether the content is this buffer's alone, with room to type into without a copy of all of it.
    bool ownsWithRoom() const;
    /// Gives the content that room when it has none, or starts to copy it when another holds it: an insertion beyond
    /// the room, or into a text that another holds, would copy all of it at once.
    void makeRoom();
    /// Makes a text that another still holds, or one without room, this buffer's own with room, a slice at a time.
    void copySlice();
    void replaceSlice(std::chrono::milliseconds budget);
    /// Reads the statements towards the position until the time given, each stretch in a view that holds it.
    bool readStatements(qsizetype position, std::chrono::steady_clock::time_point until);
    SQLScanner scannerFrom(ScanStart start) const;
    struct Apart;
    void copyApart(const QObject &context, std::function<void(Snapshot)> taken, bool keepsAsked,
                   bool outlivesBuffer = false, std::optional<TextSpan> exact = std::nullopt);
    /// Copies what is left of the copy while `goesOn` says so, and tells whether all of it is in.
    bool copyApartFor(Apart &apart, const std::function<bool()> &goesOn) const;
    /// Starts the copy again, of the text as it is now.
    void startApart(Apart &apart);
    /// Of a copy that is to be the text as it is when made: starts it again if an edit came since.
    void renewApart(Apart &apart);
    void copyApartSlice();
    void runSlice();
    /// Gives the copy to those that wait for it and are still there.
    static void handOver(const Apart &done);
    /// Makes the copies that outlive the buffer at once, and hands them over; the others get none.
    void handOverAtEnd();
    /// Of the copies that keep the text as asked: what is left to copy follows an edit of the content from the
    /// position that takes out and puts in that much, before the content changes.
    void followApart(qsizetype position, qsizetype removed, qsizetype added);
    /// Ends the change in the present document, closing its edit block.
    void closeChange();
    /// Lets go of the text that a change put in, freeing a long one on the freeing thread.
    void letGoOfLoading();
    void finishChange();
    /// Whether a change that is all in ends in a new document: the document would copy its text as it ends.
    bool refills() const;
    void refill();
    void adoptFilled();
    void dropFilling();
    void listenTo(QTextDocument &document);

    /// A document that a worker fills. The last to let go of it frees it, unless it was adopted.
    struct Filling
    {
        explicit Filling(QTextDocument *document) : document(document) {}
        Filling(const Filling &) = delete;
        ~Filling();

        QTextDocument *document;
        std::atomic<bool> isAdopted = false;
    };

    QTextDocument *m_document;
    std::function<QTextDocument *()> m_makeDocument;
    qsizetype m_takenOutOfDocument = 0; ///< units, since the document was filled or emptied
    std::shared_ptr<Filling> m_filling;
    Task m_refilling;
    /// Taking all of it joins its chunks, which changes no text.
    mutable GapText m_content;
    std::vector<qsizetype> m_pairs;          ///< the positions of the breaks that stand for CR LF
    std::vector<qsizetype> m_softBreaks;     ///< and of those that stand for nothing
    std::vector<ScanStart> m_scanStarts{{}}; ///< a few, as far as the text has been scanned
    SQL::StatementFinder m_statements;
    std::optional<SQL::StatementRange> m_lastFound;
    WordRuns m_words{m_content, m_softBreaks};
    QString m_loading;             ///< the whole text of a load under way; null when none is
    bool m_isSharing = false;      ///< the content is the loading text itself, as far as it is in
    bool m_isAppending = false;    ///< a slice of a load that shares its text goes in
    QString m_copy;                ///< of a content that another holds too, as far as it is copied
    qsizetype m_countedLength = 0; ///< how far the load has read the text for its breaks, before it puts any in
    qsizetype m_loadedLength = 0;
    qsizetype m_loadingLines = 0;
    SliceTurn m_nextSlice{[this] { runSlice(); }};
    /// Of `snapshotApart`, `snapshotAsAsked` and `textAsAsked`: whether it keeps the text as asked, the text after that
    /// many edits as far as it is copied, what is left to copy, and who takes it. What is left is spans of the content
    /// as it is now, and the texts that edits took out of it. A copy of a span, `exact`, holds its exact text and no
    /// marks, and what an edit takes out of it is kept as exact text too.
    struct ApartTaker
    {
        QPointer<const QObject> context;
        std::function<void(Snapshot)> taken;
        bool outlivesBuffer = false;
    };
    struct Apart
    {
        bool keepsAsked = false;
        std::optional<TextSpan> exact;
        quint64 edits = 0;
        Snapshot copy;
        std::vector<std::variant<TextSpan, QString>> rest;
        std::vector<ApartTaker> takers;
    };
    std::vector<Apart> m_aparts;
    SliceTurn m_nextApartSlice{[this] { copyApartSlice(); }};
    /// Of a change that goes in by slices: the one edit block it stays, where its next slice goes, what it puts in
    /// from `m_loading`, and how much of the old text is left to remove after the slices put in.
    QTextCursor m_replacing;
    qsizetype m_replacedUpTo = 0;
    TextSpan m_replacement;
    QString m_replacingHead; ///< a short text that goes in before that span, and one after it
    QString m_replacingTail;
    qsizetype m_replacedLeft = 0;
    qsizetype m_replacedShift = 0;
    qsizetype m_room = 0;            ///< the length that the content is to make room for before the next slice
    bool m_hasReplacedSlice = false; ///< whether a slice of the change is in, and its undo step with it
    bool m_replacesWhole = false;    ///< whether `m_loading` is the whole new text, or only what goes in
    bool m_isMove = false;           ///< whether the span that goes in is of what the change takes out instead
    std::vector<UndoStep> m_steps;
    size_t m_done = 0;                ///< how many of the steps are in the text
    std::optional<size_t> m_swapping; ///< the step whose other side goes in
    QString m_takenOut;               ///< what that took out so far
    bool m_isStepOpen = false;        ///< whether the next typing may join the last step
    bool m_awaitsCaret = false;       ///< the last step takes the caret's place as its own once the window waits
    SliceTurn m_caretSettles{[this] { settleCaret(); }};
    SliceTurn m_joinPieces{[this] { joinMisplacedPieces(); }};
    bool m_isJoining = false; ///< the edit only takes soft breaks out, which the text and its history never held
    int m_caret = 0;
    bool m_hasFollowed = false;   ///< the edit block's closing tells what has been followed already
    bool m_hasScannedAll = false; ///< since the last edit
    bool m_hasMarks = false;
    bool m_hasChanged = false;
    quint64 m_edits = 0;
};

} // namespace tovra
