#pragma once

#include <QObject>

namespace tovra {

/// Keeps the focus in sight, for the whole program. A key press marks its window as used from the keyboard, so that
/// a control that then takes the focus draws it, also when a shortcut or a finished piece of work put it there; a
/// click takes the mark away again. A control that takes the focus other than by a click is scrolled into view in
/// every scroll area around it. And the focus stays in a work area, such as a tab's page: when the control that had
/// it goes away or is turned off (a Commit button once the edits are saved, a button while its work runs, a sheet
/// that closes) and the focus lands outside the area, it goes back to the control of the area that had it last, or
/// to the area's own focus. `Theme::install` installs it; main thread only.
class FocusKeeper : public QObject
{
public:
    static void install();
    static void markWorkArea(QWidget *area);
    /// Soon, unless the focus of the window of `from`'s work area is then on a control inside it, gives it back
    /// there. Sheets call it as they close.
    static void returnFocusTo(QWidget *from);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusKeeper();
    void follow(QWidget *focused) const;

    bool m_byMouse = false;
};

} // namespace tovra
