#include "Tovra/Query/QueryTab.h"

#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Query/AIPanel.h"
#include "Tovra/Query/PlanView.h"
#include "Tovra/Query/QueryQuestions.h"
#include "Tovra/Query/QueryToolbar.h"
#include "Tovra/Query/ResultsView.h"
#include "TovraCore/Base/Text.h"

#include <QStackedLayout>

namespace tovra {

QueryTab::QueryTab(AppModel &app, QueryDocument &document)
    : m_app(app), m_document(document), m_editor(new QueryEditor(document)), m_results(new ResultsView(document))
{
    auto *toolbar = new QueryToolbar(document);
    auto *rows = new Splitter(Qt::Vertical, {m_editor, makeOutput()});
    rows->setSizes({4000, 6000});
    m_columns = new Splitter(Qt::Horizontal, {rows});
    m_columns->setStretchFactor(0, 1);
    Column{toolbar, new Hairline, grow(m_columns)}.spacing(0).attachTo(this);
    setFocusProxy(m_editor);

    QueryRunner *runner = &document.runner();
    connectToolbar(toolbar);
    connect(m_editor, &SQLEditor::runRequested, runner, &QueryRunner::request);
    connect(runner, &QueryRunner::changed, this, &QueryTab::showMessages);
    connect(runner, &QueryRunner::changed, this, &QueryTab::showQuestion);
    connect(&document, &QueryDocument::planChanged, this, &QueryTab::showPlan);
    addShortcut(this, "⌘.", [runner] { runner->stop(); });
    addShortcut(this, "⌘J", [this] { toggleAssistant(); });
    addShortcut(this, "⇧⌘S", [this] { saveQuery(this, m_app, m_document); });
    // Tab indents in the editor, so the way between the text and its result is a key of its own.
    addShortcut(this, "⌥⌘↓", [this] { m_results->focusResult(); });
    addShortcut(this, "⌥⌘↑", [this] { m_editor->setFocus(Qt::ShortcutFocusReason); });
    connect(&document, &QueryDocument::showAIChanged, this, &QueryTab::showAssistant);
    showMessages();
    showPlan();
    showAssistant();
}

QWidget *QueryTab::makeOutput()
{
    auto *pages = new QWidget;
    m_output = new QStackedLayout(pages);
    m_output->addWidget(m_results);

    m_outputBox = Column{grow(pages)}.spacing(0).widget();
    Theme::follow(m_outputBox, [output = m_outputBox] { output->setMinimumSize(scaled(220), 120); });
    return m_outputBox;
}

void QueryTab::makeMessages()
{
    m_error = named(new Banner, "queryError");
    m_fix =
        named(new Button({}, Button::Role::secondary, "sparkles"), "fix", "Fix with AI")->small()->tip("Fix with AI");
    m_stopped = named(new Banner(Banner::Tone::warning), "stoppedNote");
    m_fix->onClick([this, runner = &m_document.runner()] {
        assistant().ask({SQLAssistant::Task::Kind::fix, runner->failedSQL(), runner->error().value_or(QString())});
    });
    m_error->addTrailing(m_fix);
    m_messages = Column{Column{m_error, m_stopped}.margins(8), new Hairline}.spacing(0).widget();
    static_cast<QBoxLayout *>(m_outputBox->layout())->insertWidget(0, m_messages);
    // Tab reaches it after the editor, as it would had it been made with the tab.
    tabWhereMade(m_messages, m_editor);
    showFixTitle();
}

void QueryTab::connectToolbar(QueryToolbar *toolbar)
{
    QueryRunner *runner = &m_document.runner();
    connect(toolbar, &QueryToolbar::runClicked, this, [this] { m_editor->run(EditorCommand::runSelection); });
    connect(toolbar, &QueryToolbar::runAllClicked, this, [this] { m_editor->run(EditorCommand::runAll); });
    connect(toolbar, &QueryToolbar::explainClicked, runner, [this, runner = QPointer(runner)] {
        m_editor->takeCurrentSQL([runner](const QString &sql) {
            if (runner)
                runner->explain(sql);
        });
    });
    connect(toolbar, &QueryToolbar::formatClicked, m_editor, &SQLEditor::format);
    connect(toolbar, &QueryToolbar::assistantClicked, this, &QueryTab::toggleAssistant);
    connect(toolbar, &QueryToolbar::saveClicked, this, [this] { saveQuery(this, m_app, m_document); });
    connect(toolbar, &QueryToolbar::historyClicked, this, [this, runner](QWidget *anchor) {
        showQueryLibrary(
            anchor, m_app, m_document, [runner](const QString &script) { runner->request(script); },
            LibraryTab::history);
    });
}

void QueryTab::showEvent(QShowEvent *)
{
    // Later, because this is the middle of showing the tab.
    QMetaObject::invokeMethod(this, &QueryTab::showQuestion, Qt::QueuedConnection);
}

void QueryTab::showMessages()
{
    const QueryRunner &runner = m_document.runner();
    // Most tabs never show one, so the messages are made for the first.
    if (!m_messages && !runner.error() && !runner.stoppedNote())
        return;
    if (!m_messages)
        makeMessages();
    const QString place = runner.errorPlace().isEmpty() ? QString() : '\n' + runner.errorPlace();
    m_error->setText(runner.error() ? shortened(*runner.error(), 600) + place : QString());
    m_fix->setVisible(!runner.failedSQL().isEmpty());
    m_stopped->setText(runner.stoppedNote().value_or(QString()));
    m_messages->setVisible(runner.error() || runner.stoppedNote());
}

void QueryTab::showQuestion()
{
    const bool isOpen = m_question && m_question->isVisible();
    const bool isWaiting = m_document.runner().question().has_value();
    if (isOpen && !isWaiting)
        m_question->reject();
    else if (!isOpen && isWaiting && isVisible())
        m_question = askRunnerQuestion(this, m_document);
}

AIPanel &QueryTab::assistant()
{
    if (!m_assistant) {
        m_columns->addWidget(m_assistant = new AIPanel(m_app, m_document, *m_editor));
        const int share = std::min(m_assistant->sizeHint().width(), width() / 2);
        m_columns->setSizes({width() - share, share});
    }
    return *m_assistant;
}

void QueryTab::toggleAssistant()
{
    m_document.setShowAI(!m_document.showAI());
    if (m_document.showAI())
        assistant().setFocus();
    else
        m_editor->setFocus();
}

void QueryTab::showAssistant()
{
    if (m_assistant || m_document.showAI())
        assistant().setVisible(m_document.showAI());
    if (m_fix)
        showFixTitle();
}

void QueryTab::showFixTitle()
{
    // Beside the assistant, the message needs the room.
    m_fix->setTitle(m_document.showAI() ? "" : "Fix with AI");
}

void QueryTab::showPlan()
{
    if (m_document.plan() && !m_plan) {
        m_output->addWidget(m_plan = new PlanView(m_document));
        connect(m_plan, &PlanView::askAIClicked, this, [this] {
            assistant().ask({SQLAssistant::Task::Kind::slow, m_document.planSQL(), m_document.plan()->rawJSON});
        });
    }
    m_output->setCurrentIndex(m_document.plan().has_value());
}

} // namespace tovra
