#pragma once

class QWidget;

namespace tovra {

class QueryDocument;
class Sheet;

/// Opens the sheet for the question that the document's runner is waiting on, and passes the answer on to it.
Sheet *askRunnerQuestion(QWidget *owner, QueryDocument &document);

} // namespace tovra
