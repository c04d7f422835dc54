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
    : QObject(&session), m_session(session), m_number(number), m_text(text), m_head(text.left(titleScanLength)),
      m_schema(std::move(schema)), m_autoTitle(autoTitle(text)), m_runner(new QueryRunner(*this))
{}

QString QueryDocument::text() const
{
    if (isAwaitingText())
        return arrived();
    return m_holder && !m_holderIsBehind ? m_read.text(std::nullopt) : m_text;
}

bool QueryDocument::isBlank() const
{
    if (isAwaitingText())
        return m_arriving.wait_for(std::chrono::seconds(0)) == std::future_status::ready
               && QStringView(arrived()).trimmed().isEmpty();
    return m_holder && !m_holderIsBehind ? m_read.isBlank() : QStringView(m_text).trimmed().isEmpty();
}

bool QueryDocument::waitForText() const
{
    if (!isAwaitingText())
        return true;
    try {
        m_arriving.get();
        return true;
    } catch (const std::future_error &) {
        return false;
    }
}

const QString &QueryDocument::arrived() const
{
    static const QString none;
    return waitForText() ? m_arriving.get() : none;
}

void QueryDocument::takeArrivedText()
{
    if (!isAwaitingText())
        return;
    m_text = arrived();
    m_arriving = {};
    m_holderIsBehind = bool(m_holder);
    followText();
}

void QueryDocument::read(const QObject &context, std::function<void(QString)> taken, bool asAsked) const
{
    if (m_holder && !m_holderIsBehind && m_read.apart)
        return m_read.apart(context, std::move(taken), asAsked);
    taken(text());
}

QString QueryDocument::textHead(qsizetype length) const
{
    if (isAwaitingText())
        return arrived().left(length);
    return m_holder && !m_holderIsBehind ? m_read.text(length) : m_text.left(length);
}

void QueryDocument::append(const QString &sql)
{
    if (m_holder && !m_holderIsBehind && m_read.append)
        return m_read.append(sql);
    setText(isBlank() ? sql : text() + "\n\n" + sql);
}

void QueryDocument::setText(const QString &text)
{
    // The holder's text is compared as far as it can equal the new one: a head of twice its length holds more than
    // it, whatever soft breaks it has, if the holder's is longer. A long one is not compared at all, as the holder
    // finds what changed without holding the window.
    constexpr qsizetype comparesAtOnce = 1'000'000;
    const bool isSame = m_holder && !m_holderIsBehind
                            ? text.size() <= comparesAtOnce && m_read.text(2 * text.size() + 2) == text
                            : m_text == text;
    if (isSame && !isAwaitingText())
        return;
    m_arriving = {};
    // The text it replaces may be the last hold on a long one.
    letGoApart(m_text);
    m_text = text;
    // The holder takes the text when it hears of it, and tells through `textEdited`.
    m_holderIsBehind = bool(m_holder);
    followText();
}

void QueryDocument::holdText(const QObject *holder, TextReader read)
{
    // What the holder shows is the text.
    m_arriving = {};
    m_holder = holder;
    m_read = std::move(read);
    m_holderIsBehind = false;
    // Freed here rather than apart: the holder has just copied it, and both would stay until the freeing thread came
    // to it, raising what opening a script costs at its height.
    m_text.clear();
}

void QueryDocument::textEdited(const QObject *holder, TextReader read)
{
    holdText(holder, std::move(read));
    followText();
}

void QueryDocument::releaseText(const QObject *holder)
{
    if (m_holder != holder)
        return;
    m_text = text();
    m_holder = nullptr;
    m_read = {};
}

void QueryDocument::followText()
{
    m_isHeld = false;
    ++m_revision;
    if (assign(m_head, textHead(titleScanLength)) && assign(m_autoTitle, autoTitle(m_head)))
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
