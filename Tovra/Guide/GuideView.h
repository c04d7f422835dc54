#pragma once

#include "Tovra/Kit/Sheet.h"

namespace tovra {

class AppModel;
class GuideState;
class RowList;

/// The guide: the first-run tour, a page per feature section and the comparison, chosen from a sidebar. The page
/// shown is the model's; each time the guide is shown it counts as seen and the tour starts at its first step.
class GuideView : public Sheet
{
    Q_OBJECT

public:
    GuideView(QWidget *owner, AppModel &app);

    /// Shows the guide at the page key, or at the page shown last when it is empty. Reuses an open guide.
    static GuideView *present(QWidget *owner, AppModel &app, const QString &page = {});

    /// What the page area shows: "tour", "compare" or a section's id.
    const QString &shownPage() const { return m_shown; }

private:
    void showSidebar();
    void showPage();
    QWidget *tourPage();

    GuideState &m_guide;
    RowList *m_sidebar;
    QWidget *m_page;
    std::vector<QString> m_rowPages; ///< the page key of each sidebar row; empty for a heading
    QString m_shown;
};

} // namespace tovra
