#include "Tovra/Editor/QueryEditor.h"

#include "Tovra/Editor/BlankTracker.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QScopedValueRollback>

namespace tovra {

namespace {

/// Holds the text of an editor that ended for its document, as the editor's buffer held it, and makes it the
/// document's own a slice at a time between events: a text without marks that is one string is shared; a text with CR
/// LFs or soft breaks, or one in chunks, is copied exactly. Then it lets go of the text and ends.
class LeftText : public QObject
{
public:
    LeftText(QueryDocument &document, ScriptBuffer::Held held, bool isBlank)
        : QObject(&document), m_document(document), m_held(std::move(held)), m_isBlank(isBlank)
    {
        m_copies = m_held.hasMarks() || !m_held.content.isOneString();
        if (m_copies)
            m_made.reserve(m_held.content.size() + std::ssize(m_held.pairs) - std::ssize(m_held.softBreaks));
        document.holdText(this, {.text = [this](std::optional<qsizetype> head) { return text(head); },
                                 .isBlank = [this] { return m_isBlank; },
                                 .apart =
                                     [this](const QObject &context, std::function<void(QString)> taken, bool asAsked) {
                                         m_takers.push_back({&context, std::move(taken), asAsked});
                                     },
                                 .append = [this](const QString &sql) { append(sql); }});
        m_nextSlice.start();
    }

    /// As its document ends before the text is made, freeing the text on this thread would take longer than a frame.
    ~LeftText() override
    {
        letGoApart(m_held);
        letGoApart(m_made);
    }

private:
    static constexpr qsizetype sliceLength = 512 * 1024;
    static constexpr std::chrono::milliseconds budget{2};

    QString text(std::optional<qsizetype> head)
    {
        if (!head) {
            while (!m_isDone)
                makeSlice();
            return m_made;
        }
        if (m_isDone)
            return m_made.left(*head);
        QString text;
        m_held.appendText(text, {0, std::min(*head, m_held.content.size())});
        return text.left(*head);
    }

    void append(const QString &sql)
    {
        m_document.setText(m_isBlank ? sql : text(std::nullopt) + "\n\n" + sql);
        m_nextSlice.start();
    }

    /// Does a slice of the work, and is done when the text is made.
    void makeSlice()
    {
        GapText &content = m_held.content;
        if (!m_copies) {
            m_made = content.whole();
        } else {
            const qsizetype end = std::min(m_copiedUpTo + sliceLength, content.size());
            m_held.appendText(m_made, {m_copiedUpTo, end});
            if ((m_copiedUpTo = end) < content.size())
                return;
        }
        m_isDone = true;
        letGoApart(m_held);
    }

    void settleSlice()
    {
        const auto until = std::chrono::steady_clock::now() + SliceTurn::budget(budget);
        while (!m_isDone && std::chrono::steady_clock::now() < until)
            makeSlice();
        if (!m_isDone)
            return m_nextSlice.start();
        // The document takes the text only while it still reads it from here. Those that asked for it get it too, with
        // what was set since unless they asked for it as it was.
        m_document.releaseText(this);
        for (const Taker &taker : std::exchange(m_takers, {})) {
            if (taker.context)
                taker.taken(taker.asAsked ? m_made : m_document.text());
        }
        deleteLater();
    }

    QueryDocument &m_document;
    ScriptBuffer::Held m_held;
    bool m_isBlank;
    bool m_copies = false;
    qsizetype m_copiedUpTo = 0;
    QString m_made;
    bool m_isDone = false;
    struct Taker
    {
        QPointer<const QObject> context;
        std::function<void(QString)> taken;
        bool asAsked = false;
    };
    std::vector<Taker> m_takers;
    SliceTurn m_nextSlice{[this] { settleSlice(); }};
};

} // namespace

QueryEditor::QueryEditor(QueryDocument &document)
    : SQLEditor(document.isAwaitingText() ? QString() : document.text()), m_document(&document),
      m_blanks(new BlankTracker(textView().buffer()))
{
    const QString placeholder = nativeText("Write SQL here. ⌘↩ runs the statement at the cursor.");
    // A text still being read goes in once the document has it, as a text set, which an awaiting editor loads; it
    // invites no typing meanwhile.
    if (document.isAwaitingText()) {
        awaitText();
        connect(
            this, &SQLEditor::loaded, this, [this, placeholder] { textView().setPlaceholderText(placeholder); },
            Qt::SingleShotConnection);
    } else {
        textView().setPlaceholderText(placeholder);
    }
    if (document.cursor() > 0)
        setCaret(document.cursor());

    // The document reads the text from here, so that a key hands it nothing; a text set reads back before it is in.
    const QueryDocument::TextReader read{
        .text = [this](std::optional<qsizetype> head) { return head ? textHead(*head) : text(); },
        // A text still going in is read whole, as the document would read its own.
        .isBlank = [this] { return isLoading() ? QStringView(text()).trimmed().isEmpty() : m_blanks->isBlank(); },
        .apart = std::bind_front(&QueryEditor::readApart, this),
        .append = std::bind_front(&QueryEditor::append, this)};
    // A long script is the document's own until all of it is in, however it came.
    connect(this, &SQLEditor::loaded, &document, [this, &document, read] { document.holdText(this, read); });
    if (!isLoading())
        document.holdText(this, read);
    connect(this, &SQLEditor::textChanged, &document, [this, &document, read] {
        const QScopedValueRollback telling(m_isTelling, true);
        document.textEdited(this, read);
    });
    connect(this, &SQLEditor::cursorMoved, &document, [this, &document] { document.setCursor(caret()); });
    connect(&document, &QueryDocument::textChanged, this, [this, &document] {
        if (!m_isTelling)
            setText(document.text());
    });

    ConnectionSession &session = document.session();
    setCatalog(session.catalog());
    connect(&session, &ConnectionSession::catalogChanged, this, [this, &session] { setCatalog(session.catalog()); });

    const auto takeCommand = [this, document = QPointer(&document)] {
        if (const auto command = document ? document->takeEditorCommand() : std::nullopt)
            run(*command);
    };
    connect(&document, &QueryDocument::editorCommandPosted, this, takeCommand);
    // One that was posted before there was an editor waits until its owner listens.
    QMetaObject::invokeMethod(this, takeCommand, Qt::QueuedConnection);
}

void QueryEditor::readApart(const QObject &context, std::function<void(QString)> taken, bool asAsked)
{
    if (isLoading())
        return taken(text());
    auto exact = [&context, taken = std::move(taken)](ScriptBuffer::Snapshot script) {
        if (script.pairs.empty() && script.softBreaks.empty())
            return taken(std::move(script.content));
        // Its CR LFs are put back, and its soft breaks taken out, on a worker.
        runInBackground(
            &context, [script = std::move(script)] { return script.text(); },
            [taken](Outcome<QString> text) {
                if (text)
                    taken(*std::move(text));
            })
            .detach();
    };
    // The text as asked for is the caller's even when the editor ends before it is copied.
    ScriptBuffer &buffer = textView().buffer();
    if (asAsked)
        buffer.snapshotAsAsked(context, std::move(exact), true);
    else
        buffer.snapshotApart(context, std::move(exact));
}

void QueryEditor::append(const QString &sql)
{
    // Whether the text is blank is asked once it is all in.
    whenSettled([this, sql] {
        // An offset past the text's end stands for its end.
        constexpr qsizetype end = std::numeric_limits<qsizetype>::max();
        const bool isBlank = m_blanks->isBlank();
        replaceSpan(isBlank ? 0 : end, end, isBlank ? sql : "\n\n" + sql);
    });
}

QueryEditor::~QueryEditor()
{
    if (!m_document)
        return;
    // A long text goes to the document as the buffer holds it: made the document's own at once, it would hold the
    // window for longer than a frame.
    ScriptBuffer &buffer = textView().buffer();
    if (!isLoading() && ScriptBuffer::goesInBySlices(buffer.contentLength())) {
        const bool isBlank = m_blanks->isBlank();
        if (std::optional<ScriptBuffer::Held> held = buffer.takeForEnd()) {
            new LeftText(*m_document, *std::move(held), isBlank);
            return;
        }
    }
    m_document->releaseText(this);
}

} // namespace tovra
