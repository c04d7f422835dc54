#include "Tovra/Editor/QueryEditor.h"

#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QScopedValueRollback>

namespace tovra {

QueryEditor::QueryEditor(QueryDocument &document) : SQLEditor(document.text())
{
    textView().setPlaceholderText(nativeText("Write SQL here. ⌘↩ runs the statement at the cursor."));
    if (document.cursor() > 0)
        setCaret(document.cursor());

    connect(this, &SQLEditor::textChanged, &document, [this, &document] {
        const QScopedValueRollback telling(m_isTelling, true);
        document.setText(text());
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

} // namespace tovra
