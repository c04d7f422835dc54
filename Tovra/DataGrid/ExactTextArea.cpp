#include "Tovra/DataGrid/ExactTextArea.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QThread>

namespace tovra {

namespace {

constexpr QChar returnPicture = u'␍';

} // namespace

ExactTextArea::Document ExactTextArea::made(const QString &text)
{
    Document made{.document = {new QTextDocument, {}}};
    QString shown = text;
    made.restoring.endsLinesWithCRLF = text.contains('\n') && text.count("\r\n") == text.count('\n');
    if (made.restoring.endsLinesWithCRLF)
        shown.replace("\r\n", "\n");
    made.restoring.picturesReturns = shown.contains('\r');
    // The layout that the area needs takes its lines of the text now, wherever this runs.
    made.document->setDocumentLayout(new QPlainTextDocumentLayout(made.document.get()));
    made.document->setPlainText(shown.replace('\r', returnPicture));
    made.isExact = made.restoring(made.document->toRawText()) == text;
    made.document->moveToThread(QCoreApplication::instance()->thread());
    return made;
}

bool ExactTextArea::show(Document shown)
{
    // Qt deletes the document that it made itself; one of ours goes here.
    QTextDocument *ours = document()->parent() == this ? document() : nullptr;
    shown.document->setDefaultFont(font());
    shown.document->setParent(this);
    setDocument(shown.document.release());
    delete ours;
    m_restoring = shown.restoring;
    return shown.isExact;
}

QString ExactTextArea::exactText() const
{
    return m_restoring(document()->toRawText());
}

QString ExactTextArea::Restoring::operator()(QString raw) const
{
    if (picturesReturns)
        raw.replace(returnPicture, '\r');
    if (endsLinesWithCRLF)
        return raw.replace(QChar::ParagraphSeparator, QString("\r\n"));
    return raw.replace(QChar::ParagraphSeparator, u'\n');
}

} // namespace tovra
