#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ResultState.h"
#include "Tovra/Model/Task.h"

namespace tovra {

/// Said before edits are committed again that may be saved already.
inline constexpr const char *mayBeSavedWarning =
    "The last attempt may have saved some of these changes. Committing again could apply them twice.";

/// Shows the statements that the pending edits become, and commits them without asking again.
class SQLPreviewSheet : public Sheet
{
    Q_OBJECT

public:
    SQLPreviewSheet(QWidget *owner, ResultState &state);

private:
    Task m_writing;
};

} // namespace tovra
