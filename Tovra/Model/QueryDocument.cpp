#include "Tovra/Model/QueryDocument.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/QueryRunner.h"
#include "TovraCore/SQL/Lexer.h"

namespace tovra {

namespace {

constexpr qsizetype titleScanLength = 4000;

bool isName(const SQLToken &token)
{
    return token.kind == SQLToken::Kind::word || token.kind == SQLToken::Kind::quotedIdent;
}

bool precedesName(const SQLToken &token)
{
    return std::ranges::any_of(std::array{"FROM", "UPDATE", "INTO", "TABLE", "CALL"},
                               [&](const char *keyword) { return token.isWord(keyword); });
}

} // namespace

QueryDocument::QueryDocument(ConnectionSession &session, const QString &text, QString schema, int number)
    : QObject(&session), m_session(session), m_number(number), m_text(text), m_schema(std::move(schema)),
      m_autoTitle(autoTitle(text)), m_runner(new QueryRunner(*this))
{}

void QueryDocument::setText(const QString &text)
{
    const bool headChanged = QStringView(text).left(titleScanLength) != QStringView(m_text).left(titleScanLength);
    if (!assign(m_text, text))
        return;
    if (headChanged && assign(m_autoTitle, autoTitle(text)))
        emit titleChanged();
    emit textChanged();
}

void QueryDocument::setShowAI(bool shown)
{
    if (assign(m_showAI, shown))
        emit showAIChanged();
}

void QueryDocument::setSchema(const QString &schema)
{
    if (assign(m_schema, schema))
        emit schemaChanged();
}

void QueryDocument::setShowChart(bool shown)
{
    if (assign(m_showChart, shown))
        emit showChartChanged();
}

void QueryDocument::setPlan(std::optional<QueryPlan> plan, const QString &sql)
{
    if (assign(m_plan, std::move(plan)) | assign(m_planSQL, sql))
        emit planChanged();
}

QString QueryDocument::title() const
{
    return m_customName.value_or(m_savedName.value_or(m_autoTitle.value_or("Query " + QString::number(m_number))));
}

std::optional<QString> QueryDocument::autoTitle(const QString &text)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(text.left(titleScanLength));
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (!precedesName(tokens[i - 1]) || !isName(tokens[i]))
            continue;
        const bool isQualified = i + 2 < tokens.size() && tokens[i + 1].isSymbol(".") && isName(tokens[i + 2]);
        return "Query · " + tokens[isQualified ? i + 2 : i].identifier();
    }
    return std::nullopt;
}

void QueryDocument::setCustomName(const std::optional<QString> &name)
{
    if (assign(m_customName, name))
        emit titleChanged();
}

void QueryDocument::setSaved(const std::optional<QUuid> &id, const std::optional<QString> &name)
{
    m_savedID = id;
    if (assign(m_savedName, name))
        emit titleChanged();
}

void QueryDocument::postEditorCommand(EditorCommand command)
{
    m_editorCommand = command;
    emit editorCommandPosted();
}

} // namespace tovra
