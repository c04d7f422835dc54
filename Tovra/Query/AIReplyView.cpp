#include "Tovra/Query/AIReplyView.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/AI/SQLAssistant.h"

#include <QClipboard>

namespace tovra {

namespace {

/// Prose, and the fenced block that follows it.
struct Passage
{
    QString prose;
    QString code;
    bool isWholeSQL = false;
};

/// Markdown as it reads best in plain text.
QString withoutMarkup(QString prose)
{
    static const QRegularExpression bullet(R"(^(\h*)[-*] )", QRegularExpression::MultilineOption);
    static const QRegularExpression marks(R"(^#+ |(?|\*\*([^*\n]+)\*\*|`([^`\n]+)`))",
                                          QRegularExpression::MultilineOption);
    return prose.replace(bullet, "\\1• ").replace(marks, "\\1").trimmed();
}

std::vector<Passage> passages(const QString &reply)
{
    static const QRegularExpression block(R"(```[^\n`]*\n([\s\S]*?)(?:```|`{0,2}\z))");
    std::vector<Passage> found;
    qsizetype read = 0;
    for (const QRegularExpressionMatch &match : block.globalMatch(reply)) {
        found.push_back({withoutMarkup(reply.sliced(read, match.capturedStart() - read)), match.captured(1).trimmed(),
                         SQLAssistant::extractSQL(match.captured()).has_value()});
        read = match.capturedEnd();
    }
    if (const QString rest = withoutMarkup(reply.sliced(read)); !rest.isEmpty())
        found.push_back({rest});
    return found;
}

} // namespace

class AIReplyView::Section : public QWidget
{
public:
    explicit Section(AIReplyView &view)
        : m_prose((new Label)->wrapping()->selectable()), m_code(named(new SQLView, "replySQL")->fitLines(24)),
          m_replace(new Button("Replace Query", Button::Role::primary)), m_insert(new Button("Insert into Editor"))
    {
        m_replace->small()->onClick([this, &view] { emit view.replaceChosen(m_code->text()); });
        m_insert->small()->onClick([this, &view] { emit view.insertChosen(m_code->text()); });
        auto *copy = iconButton("doc.on.doc", "Copy SQL")->small()->onClick([this] {
            QApplication::clipboard()->setText(m_code->text());
        });
        m_buttons = Row{m_replace->eliding(), m_insert->eliding(), stretch, copy}.spacing(6).widget();
        Column{m_prose, m_code, m_buttons}.attachTo(this);
    }

    void present(const Passage &passage, bool offersSQL, bool replaces)
    {
        m_prose->setText(passage.prose);
        m_prose->setVisible(!passage.prose.isEmpty());
        m_code->setText(passage.code);
        m_code->setVisible(!passage.code.isEmpty());
        m_replace->setVisible(replaces);
        m_insert->setRole(replaces ? Button::Role::secondary : Button::Role::primary);
        m_buttons->setVisible(offersSQL);
    }

private:
    Label *m_prose;
    SQLView *m_code;
    Button *m_replace;
    Button *m_insert;
    QWidget *m_buttons;
};

AIReplyView::AIReplyView()
{
    Column{}.spacing(12).attachTo(this);
}

void AIReplyView::setReply(const QString &reply, bool isFinal, const std::function<bool(const QString &)> &replaces)
{
    const std::vector<Passage> shown = passages(reply);
    while (m_sections.size() < shown.size())
        layout()->addWidget(m_sections.emplace_back(new Section(*this)));
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (i < shown.size()) {
            const bool offersSQL = isFinal && shown[i].isWholeSQL;
            m_sections[i]->present(shown[i], offersSQL, offersSQL && replaces(shown[i].code));
        }
        m_sections[i]->setVisible(i < shown.size());
    }
    setVisible(!shown.empty());
}

} // namespace tovra
