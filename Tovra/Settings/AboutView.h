#pragma once

#include "Tovra/Kit/Sheet.h"

namespace tovra {

class AppModel;

/// The About window: name, version, maker and the links the build was given, the guide, and a copy of the system
/// details for problem reports.
class AboutView : public Sheet
{
    Q_OBJECT

public:
    AboutView(QWidget *owner, AppModel &app);

    /// Opens it over the window, unless it is open already.
    static AboutView *present(QWidget *owner, AppModel &app);

private:
    void copySystemInfo();

    AppModel &m_app;
    Button *m_copy;
};

} // namespace tovra
