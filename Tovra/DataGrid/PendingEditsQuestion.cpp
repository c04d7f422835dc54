#include "Tovra/DataGrid/PendingEditsQuestion.h"

#include "Tovra/DataGrid/SQLPreviewSheet.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/ResultState.h"
#include "TovraCore/Base/Text.h"

#include <QPointer>

namespace tovra {

namespace {

/// Commits each grid, and calls `proceed` once all of them saved.
void commitAll(const std::vector<QPointer<ResultState>> &states, std::function<void()> proceed)
{
    struct Progress
    {
        qsizetype waiting = 0;
        bool failed = false;
        std::function<void()> proceed;
    };
    auto progress = std::make_shared<Progress>(Progress{.proceed = std::move(proceed)});
    for (const QPointer<ResultState> &state : states) {
        if (!state)
            continue;
        const bool started = state->commit([progress](bool saved) {
            progress->failed |= !saved;
            if (--progress->waiting == 0 && !progress->failed)
                progress->proceed();
        });
        if (started)
            ++progress->waiting;
        else
            progress->failed |= state->edits().hasChanges();
    }
    if (progress->waiting == 0 && !progress->failed)
        progress->proceed();
}

/// Commits after asking the question that ⌘S would ask, when one of them asks it.
void commitAsking(QWidget *owner, const std::vector<QPointer<ResultState>> &states, std::function<void()> proceed)
{
    const auto asking = std::find_if(states.begin(), states.end(),
                                     [](const QPointer<ResultState> &state) { return state && commitAsks(*state); });
    if (asking == states.end())
        return commitAll(states, std::move(proceed));
    Confirmation question = commitQuestion(**asking);
    if (states.size() > 1) {
        qsizetype changes = 0;
        for (const QPointer<ResultState> &state : states)
            changes += state ? state->edits().changeCount() : 0;
        question.title = "Commit " + counted(changes, "change") + '?';
    }
    confirm(owner, question, [states, proceed = std::move(proceed)] { commitAll(states, proceed); });
}

} // namespace

bool commitAsks(const ResultState &state)
{
    return state.session().profile().safeMode || state.mayBeSaved() || state.tab().kind == WorkspaceTab::Kind::query;
}

Confirmation commitQuestion(const ResultState &state)
{
    const ConnectionProfile &profile = state.session().profile();
    const QString safeMode = profile.safeMode ? "Safe mode is on for " + profile.displayName() + ". " : QString();
    return {
        .title = "Commit " + counted(state.edits().changeCount(), "change") + " to " + state.rows().table + '?',
        .message = state.mayBeSaved() ? QString(mayBeSavedWarning) : safeMode + "All changes run in one transaction.",
        .action = "Commit",
        .destructive = state.mayBeSaved(),
    };
}

void settlePendingEdits(QWidget *owner, const std::vector<ResultState *> &states, const QString &what,
                        std::function<void()> proceed)
{
    qsizetype changes = 0;
    for (const ResultState *state : states)
        changes += state->edits().changeCount();
    if (changes == 0)
        return proceed();
    for (ResultState *state : states)
        state->finishEditing();

    const std::vector<QPointer<ResultState>> held(states.begin(), states.end());
    const auto discard = [held, proceed] {
        for (const QPointer<ResultState> &state : held) {
            if (state)
                state->discard();
        }
        proceed();
    };
    const Confirmation question{
        .title = "Commit changes to " + what + '?',
        .message = counted(changes, "change") + (changes == 1 ? " isn't" : " aren't")
                   + " committed yet. Discarding loses " + (changes == 1 ? "it." : "them."),
        .action = "Commit",
        .destructive = false,
        .alternative = "Discard",
        .onAlternative = discard,
    };
    confirm(owner, question, [owner = QPointer(owner), held, proceed] {
        if (owner)
            commitAsking(owner, held, proceed);
    });
}

void closeTabAsking(QWidget *owner, ConnectionSession &session, const WorkspaceTab &tab)
{
    const QString what = tab.name.isEmpty() ? QString("this tab") : tab.name;
    settlePendingEdits(owner, session.pendingEdits(tab), what, [session = QPointer(&session), tab] {
        if (session)
            session->close(tab);
    });
}

} // namespace tovra
