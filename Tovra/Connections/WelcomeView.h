#pragma once

#include "Tovra/Kit/Layout.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

/// What the main window shows while no connection is active: a card for each active profile, by project.
class WelcomeView : public Surface
{
    Q_OBJECT

public:
    explicit WelcomeView(AppModel &app);

protected:
    void showEvent(QShowEvent *) override { refresh(); }

private:
    Box header();
    Box groupView(const ConnectionProject::Group &group, bool titled);
    QWidget *card(const ConnectionProfile &profile);
    QWidget *emptyState();
    void refresh();

    AppModel &m_app;
    QWidget *m_groups;
};

} // namespace tovra
