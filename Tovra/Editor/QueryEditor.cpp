#include "Tovra/Editor/QueryEditor.h"

#include "Tovra/Editor/BlankTracker.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QScopedValueRollback>

namespace tovra {

QueryEditor::QueryEditor(QueryDocument &document)
    : SQLEditor(document.text()), m_document(&document), m_blanks(new BlankTracker(textView().buffer()))
{
    textView().setPlaceholderText(nativeText("Write SQL here. ⌘↩ runs the statement at the cursor."));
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
    if (m_document)
        m_document->releaseText(this);
}

} // namespace tovra
