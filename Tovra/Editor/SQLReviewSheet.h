#pragma once

#include "Tovra/Kit/Sheet.h"

namespace tovra {

/// Shows statements before they run. They can be copied, moved to a query tab, or run, which is up to `onRun`.
class SQLReviewSheet : public Sheet
{
    Q_OBJECT

public:
    /// The statements have no terminators. `onRun` is called as the sheet closes, unless `owner` is gone.
    SQLReviewSheet(QWidget *owner, const UIText &title, const QStringList &statements, std::function<void()> onRun);
};

} // namespace tovra
