#include "TovraCore/Schema/ScriptText.h"

#include "TovraCore/Schema/ObjectKind.h"

#include <QRegularExpression>

namespace tovra::ScriptText {

namespace {

QString terminated(const QString &statement)
{
    const bool creates = statement.startsWith("CREATE", Qt::CaseInsensitive);
    if (!creates || ObjectDDL::kind(statement).value_or(ObjectKind::view) == ObjectKind::view)
        return statement.endsWith(';') ? statement : statement + ';';
    QString delimiter = "$$";
    while (statement.contains(delimiter))
        delimiter += '$';
    // On a line of its own, in case the body ends in a comment.
    return "DELIMITER " + delimiter + '\n' + statement + '\n' + delimiter + "\nDELIMITER ;";
}

} // namespace

QString join(const QStringList &statements, const QString &separator)
{
    QStringList texts;
    for (const QString &statement : statements)
        texts << terminated(statement);
    return texts.join(separator);
}

QString comment(const QString &text)
{
    static const QRegularExpression lineBreak(R"(\v)");
    return "-- " + QString(text).replace(lineBreak, " ") + '\n';
}

} // namespace tovra::ScriptText
