#pragma once

#include "Tovra/Model/AppModel.h"

#include <QWidget>

namespace tovra {

class Button;
class EnvironmentPill;

/// The row above the workspace: the tabs and the buttons for the panes, on a tint of the connection's colour.
class TopBar : public QWidget
{
    Q_OBJECT

public:
    explicit TopBar(AppModel &app);

    void setProfile(const ConnectionProfile &profile);

    /// The menu bar takes it too, so that the two read as one piece.
    static QColor background(const ConnectionProfile &profile);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ConnectionProfile m_profile;
    EnvironmentPill *m_environment;
};

} // namespace tovra
