#include "Tovra/DataGrid/ExactTextArea.h"

namespace tovra {

namespace {

constexpr QChar returnPicture = u'␍';

} // namespace

bool ExactTextArea::setExactText(const QString &text)
{
    QString shown = text;
    m_restoring.endsLinesWithCRLF = text.contains('\n') && text.count("\r\n") == text.count('\n');
    if (m_restoring.endsLinesWithCRLF)
        shown.replace("\r\n", "\n");
    m_restoring.picturesReturns = shown.contains('\r');
    setPlainText(shown.replace('\r', returnPicture));
    return exactText() == text;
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
