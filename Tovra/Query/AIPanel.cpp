#include "Tovra/Query/AIPanel.h"

#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Query/AIReplyView.h"
#include "Tovra/Query/AISettings.h"
#include "TovraCore/SQL/Rules.h"

#include <QScrollBar>

namespace tovra {

namespace {

using Kind = SQLAssistant::Task::Kind;

/// A script up to this long is searched for the query asked about at once.
constexpr qsizetype readsAtOnce = 256 * 1024;

QString labelOf(const SQLAssistant::Task &task)
{
    switch (task.kind) {
    case Kind::explain:
        return "Explain this query";
    case Kind::fix:
        return "Fix this query";
    case Kind::optimize:
        return "Optimize this query";
    case Kind::slow:
        return "Why is this query slow?";
    case Kind::generate:
        break;
    }
    return task.text;
}

QString activityOf(const AIAssistantState &ai)
{
    if (ai.checking())
        return "Checking it with the server…";
    if (ai.attempts() > 1)
        return "The server rejected that. Attempt " + grouped(ai.attempts()) + "…";
    return ai.output().isEmpty() ? "Thinking…" : "Writing…";
}

QString acceptanceOf(const AIAssistantState &ai)
{
    // Only a reply's first block of SQL is checked.
    const bool hasSeveral = ai.output().count("```") > 2;
    return QString(hasSeveral ? "The server accepts the first query" : "The server accepts this query")
           + (ai.attempts() > 1 ? ", after " + counted(ai.attempts() - 1, "repair") : QString()) + '.';
}

/// Keeps the end of what grows in view, unless the user has scrolled away from it.
void followGrowth(QScrollBar *bar)
{
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, end = 0](int, int maximum) mutable {
        if (bar->value() >= std::exchange(end, maximum))
            bar->setValue(maximum);
    });
}

} // namespace

std::optional<SQL::StatementRange> AIPanel::findAsked(const QString &script, const AskedPlace &place)
{
    if (!script.contains(place.text))
        return std::nullopt;
    // Of several that read alike, the last that starts before the caret.
    std::optional<SQL::StatementRange> found;
    SQL::Splitter splitter(script);
    for (auto each = splitter.next(); each && !(found && each->location > place.caret); each = splitter.next()) {
        const QStringView code = QStringView(script).first(each->end()).sliced(each->codeLocation).trimmed();
        if (code == place.text || each->in(script).text == place.text)
            found = each;
    }
    return found;
}

AIPanel::AIPanel(AppModel &app, QueryDocument &document, SQLEditor &editor)
    : Surface(Level::base), m_app(app), m_document(document), m_editor(editor), m_welcome(new StateView)
{
    Column{makeHeader(), new Hairline, grow(m_welcome), grow(makeAnswer()), new Hairline, makeComposer()}
        .spacing(0)
        .attachTo(named(this, "aiPanel", "AI assistant"));
    setFocusProxy(m_prompt);
    m_setUp = m_welcome->addButton((new Button("Set Up…"))->onClick([this] { showAISettings(this, m_app); }));

    // A reply can come in hundreds of pieces a second.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(30);
    connect(&m_redraw, &QTimer::timeout, this, &AIPanel::showAnswer);
    connect(&document.ai(), &AIAssistantState::changed, this, [this] {
        if (!m_document.ai().running() || m_document.ai().output().isEmpty())
            showAnswer();
        else if (!m_redraw.isActive())
            m_redraw.start();
    });
    connect(&document.ai(), &AIAssistantState::promptChanged, this, &AIPanel::showControls);
    connect(&document, &QueryDocument::textChanged, this, &AIPanel::showControls);
    connect(&app, &AppModel::aiChanged, this, &AIPanel::showAnswer);
    showAnswer();
}

QSize AIPanel::sizeHint() const
{
    return {scaled(340), scaled(400)};
}

QSize AIPanel::minimumSizeHint() const
{
    return {scaled(230), scaled(160)};
}

QWidget *AIPanel::makeHeader()
{
    m_model = (new Label({}, TextStyle::subheadline, Palette::tertiary))->eliding();
    return Row{
        new SymbolView("sparkles", Palette::accent),
        gap(2),
        new Label("AI assistant", TextStyle::headline),
        gap(2),
        grow(m_model),
        iconButton("gearshape", "AI settings")->small()->onClick([this] { showAISettings(this, m_app); }),
        iconButton("xmark", "Close (⌘J)")->small()->onClick([this] {
            m_editor.setFocus();
            m_document.setShowAI(false);
        }),
    }
        .spacing(4)
        .margins(12, 6, 6, 6)
        .widget();
}

QWidget *AIPanel::makeAnswer()
{
    m_request = (new Label({}, TextStyle::body))->weight(QFont::DemiBold)->wrapping()->selectable();
    m_reply = new AIReplyView;
    m_activity = (new Label({}, TextStyle::callout, Palette::secondary))->eliding();
    m_progress = Row{new Spinner, grow(m_activity)}.widget();
    m_verdict = named(new Banner, "aiVerdict");
    auto *again = (new Button("Try Again"))->small()->onClick([this] { ask(m_document.ai().task().value()); });
    auto *settings = (new Button("AI Settings…"))->small()->onClick([this] { showAISettings(this, m_app); });
    m_recovery = Row{again, settings, stretch}.spacing(6).widget();
    connect(m_reply, &AIReplyView::insertChosen, this, &AIPanel::insert);
    connect(m_reply, &AIReplyView::replaceChosen, this, &AIPanel::replaceWith);

    QWidget *content =
        Column{m_request, m_reply, m_progress, m_verdict, m_recovery, stretch}.spacing(10).margins(12).widget();
    // However long a word is, the reply is no wider than the panel.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *scroller = new ScrollArea(content);
    followGrowth(scroller->verticalScrollBar());
    return m_answer = scroller;
}

QWidget *AIPanel::makeComposer()
{
    m_prompt = named(new TextArea("Describe the query you want…"), "aiPrompt", "Request");
    Theme::follow(m_prompt, [this] { m_prompt->setFixedHeight(scaled(54)); });
    connect(m_prompt, &TextArea::textChanged, this, [this] { m_document.ai().setPrompt(m_prompt->toPlainText()); });
    addFocusShortcut(m_prompt, "↩", [this] { askPrompt(); });

    const auto aboutQuery = [this](const char *title, const char *tip, Kind kind) {
        return (new Button(title, Button::Role::chip))->tip(tip)->onClick([this, kind] { askAboutQuery(kind); });
    };
    m_explain = named(aboutQuery("Explain", "Explain the query at the cursor", Kind::explain), "aiExplain");
    m_optimize = named(aboutQuery("Optimize", "Make the query at the cursor faster", Kind::optimize), "aiOptimize");
    m_ask = named(new Button("Ask", Button::Role::primary), "aiAsk")->small()->onClick([this] { askPrompt(); });
    m_stop = named(new Button("Stop", Button::Role::secondary, "stop.fill"), "aiStop")->small()->onClick([this] {
        m_document.ai().stop();
    });
    return Column{m_prompt, Row{m_explain, m_optimize, stretch, m_ask, m_stop}.spacing(6)}.margins(10).widget();
}

void AIPanel::ask(const SQLAssistant::Task &task)
{
    m_document.setShowAI(true);
    m_replacesOnceFound.reset();
    m_document.ai().run(task, labelOf(task), m_document.session(), m_app.ai());
}

void AIPanel::askPrompt()
{
    if (m_ask->isEnabled())
        ask({Kind::generate, m_document.ai().prompt().trimmed()});
}

void AIPanel::askAboutQuery(Kind kind)
{
    m_editor.takeCurrentSQL([panel = QPointer(this), kind](const QString &sql) {
        if (const QString asked = sql.trimmed(); panel && !asked.isEmpty())
            panel->ask({kind, asked});
    });
}

void AIPanel::showAnswer()
{
    const AIAssistantState &ai = m_document.ai();
    const AIConfig &config = m_app.ai();
    m_model->setText(config.enabled ? config.model : QString());
    if (config.enabled)
        m_welcome->showEmpty("sparkles", "Ask in plain words",
                             "Only your schema and your own text are sent, never the rows of your tables.");
    else
        m_welcome->showEmpty("sparkles", "The assistant is off", "Use your own key, or a free local model.");
    m_setUp->setVisible(!config.enabled);
    m_welcome->setVisible(!ai.task());
    m_answer->setVisible(ai.task().has_value());

    m_request->setText(shortened(ai.label(), 400));
    m_reply->setReply(ai.output(), !ai.running(), [this](const QString &sql) { return canReplaceWith(sql); });
    m_activity->setText(activityOf(ai));
    m_progress->setVisible(ai.running());
    showVerdict();
    showControls();
}

void AIPanel::showVerdict()
{
    using enum Banner::Tone;
    const AIAssistantState &ai = m_document.ai();
    if (ai.error())
        m_verdict->set(error, *ai.error());
    else if (ai.validated() == true)
        m_verdict->set(success, acceptanceOf(ai));
    else if (!ai.running() && SQLAssistant::extractSQL(ai.output()))
        m_verdict->set(warning, "Not checked with the server. Read it before you run it.");
    else
        m_verdict->set(info, ai.wasStopped() ? "Stopped." : "");
    m_recovery->setVisible(ai.error().has_value());
}

void AIPanel::showControls()
{
    const AIAssistantState &ai = m_document.ai();
    if (m_prompt->toPlainText() != ai.prompt()) {
        m_prompt->setPlainText(ai.prompt());
        m_prompt->moveCursor(QTextCursor::End);
    }
    const bool isOn = m_app.ai().enabled;
    m_explain->setEnabled(isOn && !m_document.isBlank());
    m_optimize->setEnabled(m_explain->isEnabled());
    m_ask->setEnabled(isOn && !ai.prompt().trimmed().isEmpty());
    m_ask->setVisible(!ai.running());
    m_stop->setVisible(ai.running());
}

std::optional<SQL::StatementRange> AIPanel::askedStatement()
{
    const SQLAssistant::Task &task = m_document.ai().task().value();
    if (task.kind == Kind::generate)
        return std::nullopt;
    const AskedPlace place{task.text, m_document.revision(), m_editor.caret()};
    if (m_asked && m_asked->first == place)
        return m_asked->second;
    if (const auto here = m_editor.knownStatementAtCaret()) {
        const SQL::StatementRange &range = here->range;
        const qsizetype delimiterEnd = range.end() + (range.isTerminated ? range.delimiter.size() : 0);
        const QStringView code = QStringView(here->text).sliced(range.codeLocation - range.location).trimmed();
        // No other statement starts before the caret after this one.
        if (range.location <= place.caret && place.caret < delimiterEnd
            && (code == task.text || QStringView(here->text).trimmed() == task.text))
            return m_asked.emplace(place, range).second;
    }
    if (m_editor.textHead(readsAtOnce + 1).size() <= readsAtOnce)
        return m_asked.emplace(place, findAsked(m_document.text(), place)).second;
    // A long script is read on a worker, from a copy made between events; the answer then shows again.
    if (m_seeking == place)
        return std::nullopt;
    m_seeking = place;
    m_document.readApart(*this, [this, place](QString script) {
        m_findingAsked = runInBackground(
            this, [script = std::move(script), place] { return findAsked(script, place); },
            [this, place](Outcome<std::optional<SQL::StatementRange>> found) {
                m_seeking.reset();
                if (!found)
                    return;
                m_asked.emplace(place, *found);
                showAnswer();
                if (auto sql = std::exchange(m_replacesOnceFound, std::nullopt))
                    replaceWith(std::move(*sql));
            });
    });
    return std::nullopt;
}

bool AIPanel::canReplaceWith(const QString &sql)
{
    const SQLAssistant::Task &task = m_document.ai().task().value();
    if (task.kind != Kind::fix && SQL::leadingKeyword(sql) != SQL::leadingKeyword(task.text))
        return false;
    if (askedStatement())
        return true;
    // While a worker looks for it again, after the caret moved, the button stays as it was; a click waits for it.
    return m_seeking && m_asked && m_asked->second;
}

void AIPanel::replaceWith(QString sql)
{
    const auto statement = askedStatement();
    // The statement that a worker still looks for, since the caret moved, is replaced once it is found.
    if (!statement && m_seeking) {
        m_replacesOnceFound = std::move(sql);
        return;
    }
    if (!statement)
        return insert(sql);
    // The old delimiter stays, so it must not follow another, or fall into a closing comment.
    if (statement->isTerminated && !SQLLexer::tokens(sql, true).back().isTrivia())
        sql.chop(sql.endsWith(u';'));
    else if (statement->isTerminated)
        sql += u'\n';
    // Its code, up to the last unit other than white space.
    const qsizetype from = statement->codeLocation, to = std::max(statement->textEnd, from);
    if (m_editor.replaceSpan(from, to, sql)) {
        m_replacesOnceFound.reset();
        m_editor.setCaret(from);
        return m_editor.setFocus();
    }
    const auto replaced = [from, to, sql](QString script) { return std::move(script.replace(from, to - from, sql)); };
    changeText(replaced, from, [this, sql] { replaceWith(sql); });
}

void AIPanel::insert(const QString &sql)
{
    m_replacesOnceFound.reset();
    m_document.append(sql);
    m_editor.setFocus();
}

void AIPanel::changeText(std::function<QString(QString)> change, std::optional<qsizetype> caret,
                         std::function<void()> again)
{
    m_editor.setFocus();
    m_replacesOnceFound.reset();
    const auto put = [this, caret](const QString &text) {
        m_document.setText(text);
        if (caret)
            m_editor.setCaret(*caret);
    };
    if (m_editor.textHead(readsAtOnce + 1).size() <= readsAtOnce)
        return put(change(m_document.text()));
    // A long text is copied between events and changed on a worker: a copy of it here takes hundreds of
    // milliseconds. An edit meanwhile has it done again, on the new text, and the text made is freed apart. The copy
    // takes the place of one that a search for the asked statement waits for.
    m_seeking.reset();
    m_document.readApart(
        *this, [this, change = std::move(change), put, again, revision = m_document.revision()](QString script) {
            m_changing = runInBackground(
                this, [change, script = std::move(script)]() mutable { return freedApart(change(std::move(script))); },
                [this, put, again, revision](const Outcome<std::shared_ptr<QString>> &text) {
                    if (m_document.revision() != revision)
                        again();
                    else if (text)
                        put(**text);
                });
        });
}

} // namespace tovra
