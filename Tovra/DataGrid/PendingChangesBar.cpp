#include "Tovra/DataGrid/PendingChangesBar.h"

#include "Tovra/DataGrid/PendingEditsQuestion.h"
#include "Tovra/DataGrid/SQLPreviewSheet.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

PendingChangesBar::PendingChangesBar(ResultState *state)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    Theme::follow(this, [this] { refresh(); });
    setState(state);
}

void PendingChangesBar::makeForms()
{
    if (m_full)
        return;
    m_count = (new Label({}, TextStyle::subheadline, Palette::warning))->weight(QFont::Medium);
    m_compactCommit = new Button({}, Button::Role::primary, "checkmark");
    const auto preview = [this] { review(); };
    const auto discard = [this] { m_state->discard(); };
    const auto commit = [this] { commitWithSafety(); };
    m_full =
        Row{
            m_count,
            (new Button("Preview SQL"))->small()->onClick(preview),
            (new Button("Discard"))->small()->onClick(discard),
            (new Button("Commit", Button::Role::primary))->small()->tip("Commit (⌘S)")->onClick(commit),
        }
            .widget();
    m_compact =
        Row{
            iconButton("doc.text.magnifyingglass", "Preview SQL")->small()->onClick(preview),
            iconButton("arrow.uturn.backward", "Discard changes")->small()->onClick(discard),
            named(m_compactCommit, "compactCommit", "Commit")->small()->tip("Commit (⌘S)")->onClick(commit),
        }
            .spacing(6)
            .widget();
    m_saving =
        Row{
            new Spinner(12),
            new Label("Saving…", TextStyle::subheadline, Palette::secondary),
            named(new Button("Stop"), "stopCommit")->small()->onClick([this] { m_state->stopCommit(); }),
        }
            .widget();
    for (QWidget *form : {m_full, m_compact, m_saving}) {
        form->setParent(this);
        tabWhereMade(form, this);
    }
}

void PendingChangesBar::setState(ResultState *state)
{
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (state) {
        connect(state, &ResultState::changed, this, &PendingChangesBar::refresh);
        connect(state, &QObject::destroyed, this, &PendingChangesBar::refresh);
    }
    refresh();
}

void PendingChangesBar::refresh()
{
    // Most results are never edited, so the forms are made for the first change.
    if (m_state && m_state->edits().hasChanges())
        makeForms();
    if (m_full) {
        const QString count = grouped(m_state ? m_state->edits().changeCount() : 0);
        m_count->setText(count + " pending");
        m_compactCommit->setTitle(count);
    }
    updateGeometry();
    showFormThatFits();
    // Later, because this may be the middle of showing the tab.
    if (m_state && m_state->isAskingToDiscard())
        QMetaObject::invokeMethod(this, &PendingChangesBar::confirmDiscard, Qt::QueuedConnection);
}

QWidget *PendingChangesBar::form(int width) const
{
    if (!m_full || !m_state || !m_state->edits().hasChanges())
        return nullptr;
    if (m_state->isCommitting())
        return m_saving;
    return m_full->sizeHint().width() <= width ? m_full : m_compact;
}

QSize PendingChangesBar::sizeHint() const
{
    const QWidget *widest = form(QWIDGETSIZE_MAX);
    return widest ? widest->sizeHint() : QSize(0, 0);
}

QSize PendingChangesBar::minimumSizeHint() const
{
    const QWidget *narrowest = form(0);
    return narrowest ? narrowest->sizeHint() : QSize(0, 0);
}

void PendingChangesBar::showFormThatFits()
{
    if (!m_full)
        return;
    const QWidget *fitting = form(width());
    for (QWidget *form : {m_full, m_compact, m_saving}) {
        const int wanted = form->sizeHint().width();
        form->setGeometry(width() - wanted, 0, wanted, height());
        form->setVisible(form == fitting);
    }
}

void PendingChangesBar::commitWithSafety()
{
    if (!m_state)
        return;
    m_state->finishEditing();
    if (!m_state->edits().hasChanges() || m_state->isBusy() || isAsking())
        return;
    if (commitAsks(*m_state))
        confirmCommit();
    else
        commit();
}

void PendingChangesBar::commit()
{
    const QString news = "Saved " + counted(m_state->edits().changeCount(), "change") + " to " + m_state->rows().table;
    m_state->commit([news](bool saved) {
        if (saved)
            emit AppEvents::shared().notice(news);
    });
}

void PendingChangesBar::review()
{
    if (!m_state)
        return;
    m_state->finishEditing();
    if (m_state->edits().hasChanges() && !m_state->isBusy())
        (new SQLPreviewSheet(this, *m_state))->open();
}

bool PendingChangesBar::isAsking() const
{
    return m_question && m_question->isVisible();
}

void PendingChangesBar::ask(const Confirmation &question, std::function<void()> onConfirm,
                            std::function<void()> onCancel)
{
    m_question = confirm(this, question, std::move(onConfirm), std::move(onCancel));
    connect(m_state, &ResultState::rowsReplaced, m_question, &Sheet::reject);
    connect(m_state, &QObject::destroyed, m_question, &Sheet::reject);
}

void PendingChangesBar::confirmCommit()
{
    Confirmation question = commitQuestion(*m_state);
    question.alternative = "Review SQL…";
    question.onAlternative = [this] { review(); };
    ask(question, [this] { commit(); }, {});
}

void PendingChangesBar::confirmDiscard()
{
    if (!m_state || !m_state->isAskingToDiscard() || !isVisible() || isAsking())
        return;
    const auto answer = [state = m_state](bool discards) {
        return [=] {
            if (state)
                state->answerDiscard(discards);
        };
    };
    ask({.title = "Discard " + counted(m_state->edits().changeCount(), "pending change") + '?',
         .message = "Loading other rows drops the changes to " + m_state->rows().table + " that aren't committed yet.",
         .action = "Discard"},
        answer(true), answer(false));
}

} // namespace tovra
