#pragma once

#include "Tovra/Workspace/MainWindow.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

namespace tovra {
class TabButton;
}

namespace tovra::test {

/// The running application: its model and its real main window, on the test's data folder.
class AppWindow
{
public:
    /// Starts as a launch does, with whatever the data folder holds. Unless it `offersTour`, the guide counts as seen
    /// already, so that the first-run tour stays out of the way.
    explicit AppWindow(QSize size = {1280, 800}, bool offersTour = false);
    /// Saves the profile, opens it and waits until it is connected. Declare the TestDatabase before this.
    explicit AppWindow(const ConnectionProfile &profile, QSize size = {1280, 800});
    ~AppWindow();

    AppModel &model() { return *m_model; }
    MainWindow *window() { return m_window.get(); }
    /// The active one.
    ConnectionSession &session();

    /// Saves the profile if it is new, opens it and waits until it is connected.
    ConnectionSession &open(const ConnectionProfile &profile);
    void awaitConnected();
    /// Quits through the termination work, and starts again.
    void restart();

    QStringList tabTitles();
    TabButton *tab(const QString &title);
    /// The widget of the tab that is shown.
    template <class Widget>
    Widget *page()
    {
        return find<Widget>(find(window(), "tabHost"));
    }
    /// The toast's message; empty when there is none.
    QString toast() const { return m_model->toast() ? m_model->toast()->message : QString(); }

private:
    void launch();
    void quit();

    QSize m_size;
    bool m_offersTour = false;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace tovra::test
