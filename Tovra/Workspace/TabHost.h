#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/AppModel.h"

class QStackedLayout;

namespace tovra {

/// Shows one tab, and keeps the widgets of the model's live tabs so that coming back to one is instant.
class TabHost : public Surface
{
    Q_OBJECT

public:
    explicit TabHost(AppModel &app);

    /// Nothing shows no tab.
    void setCurrent(const std::optional<OpenTab> &tab);

private:
    void dropUnusedPages();

    AppModel &m_app;
    QStackedLayout *m_stack;
    QWidget *m_blank;
    QHash<LiveTabKey, QWidget *> m_pages;
    std::optional<LiveTabKey> m_current;
};

} // namespace tovra
