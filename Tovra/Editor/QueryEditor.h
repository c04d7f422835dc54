#pragma once

#include "Tovra/Editor/SQLEditor.h"

namespace tovra {

/// The editor of a query document. Text and caret stay in step both ways, completion knows the session's catalog,
/// and the document's editor commands are carried out. It may outlive the document.
class QueryEditor : public SQLEditor
{
    Q_OBJECT

public:
    explicit QueryEditor(QueryDocument &document);
    ~QueryEditor() override;

private:
    QPointer<QueryDocument> m_document;
    bool m_isTelling = false;
};

} // namespace tovra
