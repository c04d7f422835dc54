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

private:
    /// Hands `taken` the text as `QueryDocument::TextReader::apart` tells.
    void readApart(const QObject &context, std::function<void(QString)> taken, bool asAsked);

    QPointer<QueryDocument> m_document;
    BlankTracker *m_blanks;
    bool m_isTelling = false;
};

} // namespace tovra
