#pragma once

#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/SidebarActions.h"

namespace tovra {

/// A sheet whose button runs one action at a time. A failure is shown in it and a success closes it. An action can be
/// stopped; closing the sheet lets it run on, and a toast then tells how it ended. An action that a failure leaves
/// impossible is no longer offered: the sheet says why, and only closes.
class ActionSheet : public Sheet
{
    Q_OBJECT

protected:
    struct Attempt
    {
        SidebarAction action;
        QString toast; ///< for a success; empty for none
        /// Asked after a failure: why the action can't run again, or nothing when it can.
        std::function<QString()> refusal;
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
    /// Leaves only Close, with the reason beside the error.
    void retire(const QString &reason);

    QWidget *m_fields = nullptr;
    Banner *m_error = new Banner;
    Label *m_reason = nullptr;
    QWidget *m_progress = nullptr;
    Button *m_cancel = cancelButton(this);
    Button *m_action;
    std::stop_source m_stop;
    bool m_isReady = false;
    bool m_isRunning = false;
    bool m_isRetired = false;
};

} // namespace tovra
