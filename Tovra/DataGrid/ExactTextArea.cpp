#include "Tovra/DataGrid/ExactTextArea.h"

namespace tovra {

namespace {

constexpr QChar returnPicture = u'␍';

} // namespace

bool ExactTextArea::setExactText(const QString &text)
{
    QString shown = text;
    m_endsLinesWithCRLF = text.contains('\n') && text.count("\r\n") == text.count('\n');
    if (m_endsLinesWithCRLF)
        shown.replace("\r\n", "\n");
    m_picturesReturns = shown.contains('\r');
    setPlainText(shown.replace('\r', returnPicture));
    return exactText() == text;
}

QString ExactTextArea::exactText() const
{
    QString text = document()->toRawText();
    if (m_picturesReturns)
        text.replace(returnPicture, '\r');
    return text.replace(QChar::ParagraphSeparator, QString(m_endsLinesWithCRLF ? "\r\n" : "\n"));
}

} // namespace tovra
