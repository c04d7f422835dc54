#pragma once

#include "Tovra/Editor/SQLEditor.h"

namespace tovra {

class BlankTracker;

/// The editor of a query document. Text and caret stay in step both ways, completion knows the session's catalog,
/// and the document's editor commands are carried out. It may outlive the document.
class QueryEditor : public SQLEditor
{
    Q_OBJECT

public:
    explicit QueryEditor(QueryDocument &document);
    ~QueryEditor() override;

    /// Adds the SQL after an empty line, or in place of a blank text, as an edit that Undo takes back, with the caret
    /// behind it; while a text or a change still goes in, once that is in.
    void append(const QString &sql);

private:
    /// Hands `taken` the text as `QueryDocument::TextReader::apart` tells.
    void readApart(const QObject &context, std::function<void(QString)> taken, bool asAsked);

    QPointer<QueryDocument> m_document;
    BlankTracker *m_blanks;
    bool m_isTelling = false;
};

} // namespace tovra
