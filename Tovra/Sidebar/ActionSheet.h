#pragma once

#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/SidebarActions.h"

namespace tovra {

/// A sheet whose button runs one action at a time. A failure is shown in it and a success closes it. An action can be
/// stopped; closing the sheet lets it run on, and a toast then tells how it ended.
class ActionSheet : public Sheet
{
    Q_OBJECT

protected:
    struct Attempt
    {
        SidebarAction action;
        QString toast; ///< for a success; empty for none
    };

    /// The button's object name is "confirm".
    ActionSheet(QWidget *owner, int width, const UIText &actionLabel, Button::Role role = Button::Role::primary);

    /// What the button does, given the fields as they are.
    virtual Attempt attempt() const = 0;

    /// Call once. The error and the buttons go below the fields, which are locked while the action runs.
    void setContent(QWidget *header, const Box &fields);
    /// Whether the fields allow the action.
    void setReady(bool ready);

private:
    void start();
    void setRunning(bool running);

    QWidget *m_fields = nullptr;
    Banner *m_error = new Banner;
    QWidget *m_progress = nullptr;
    Button *m_cancel = cancelButton(this);
    Button *m_action;
    std::stop_source m_stop;
    bool m_isReady = false;
    bool m_isRunning = false;
};

} // namespace tovra
