#pragma once

#include "Tovra/Kit/UIText.h"

#include <functional>
#include <vector>

class QWidget;

namespace tovra {

class ConnectionSession;
class ResultState;
struct Confirmation;
struct WorkspaceTab;

/// Whether committing the state's edits asks first: on a safe-mode connection, for a query's result, and when an
/// earlier commit may have saved them already.
bool commitAsks(const ResultState &state);
/// The question that comes before such a commit. Its alternative is left for the caller.
Confirmation commitQuestion(const ResultState &state);

/// Goes on with `proceed` once no grid among `states` holds uncommitted edits. When some do, it first asks on a
/// sheet of `owner`'s window whether to commit or discard them; Cancel, or a commit that fails, ends it there. A
/// commit asks again wherever ⌘S would (`commitAsks`).
/// Returns at once.
void settlePendingEdits(QWidget *owner, const std::vector<ResultState *> &states, const QString &what,
                        std::function<void()> proceed);

/// Closes the tab, after asking about the edits that its grids hold.
void closeTabAsking(QWidget *owner, ConnectionSession &session, const WorkspaceTab &tab);

} // namespace tovra
