#pragma once

#include <QObject>

namespace tovra {

/// Keeps the focus in sight, for the whole program. A key press marks its window as used from the keyboard, so that
/// a control that then takes the focus draws it, also when a shortcut or a finished piece of work put it there; a
/// click takes the mark away again. A control that takes the focus other than by a click is scrolled into view in
/// every scroll area around it. `Theme::install` installs it; main thread only.
class FocusKeeper : public QObject
{
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusKeeper();
    void follow(QWidget *focused) const;

    bool m_byMouse = false;
};

} // namespace tovra
