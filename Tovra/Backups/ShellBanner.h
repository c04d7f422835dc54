#pragma once

#include <QWidget>

namespace tovra {

class AppModel;
class Label;

/// Says why backups and restores can't run while MySQL Shell is missing, and where to get it. It hides itself, and
/// takes no room, in every other state.
class ShellBanner : public QWidget
{
    Q_OBJECT

public:
    explicit ShellBanner(AppModel &app);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    AppModel &m_app;
    Label *m_reason;
};

} // namespace tovra
