#include "tests/support/widgets/AppWindow.h"

#include "Tovra/Model/Preferences.h"
#include "Tovra/Workspace/TabButton.h"
#include "Tovra/Workspace/TabStrip.h"
#include "TovraCore/Store/Stores.h"

namespace tovra::test {

AppWindow::AppWindow(QSize size, bool offersTour) : m_size(size), m_offersTour(offersTour)
{
    launch();
}

AppWindow::AppWindow(const ConnectionProfile &profile, QSize size) : m_size(size)
{
    Stores::connections().save({profile});
    launch();
    open(profile);
}

AppWindow::~AppWindow()
{
    quit();
}

ConnectionSession &AppWindow::session()
{
    return m_model->activeSession() ? *m_model->activeSession() : throw Error("No connection is active.");
}

ConnectionSession &AppWindow::open(const ConnectionProfile &profile)
{
    if (!m_model->connection(profile.id))
        m_model->save(profile);
    m_model->open(profile);
    awaitConnected();
    return session();
}

void AppWindow::awaitConnected()
{
    using enum ConnectionSession::State;
    if (!eventually([this] { return session().state() != connecting; }) || session().state() != connected)
        throw Error("It didn't connect: " + session().failure());
    settle();
}

void AppWindow::restart()
{
    quit();
    Settings::shared().reload();
    launch();
}

QStringList AppWindow::tabTitles()
{
    QStringList titles;
    for (const TabButton *button : m_window->findChild<TabStrip *>()->buttons())
        titles << button->title();
    return titles;
}

TabButton *AppWindow::tab(const QString &title)
{
    settle();
    const qsizetype index = tabTitles().indexOf(title);
    if (index < 0)
        throw Error("There is no tab '" + title + "' among: " + tabTitles().join(", "));
    return m_window->findChild<TabStrip *>()->buttons()[size_t(index)];
}

void AppWindow::launch()
{
    if (!m_offersTour && !Settings::shared().contains(GuideState::seen.name))
        Settings::shared().set(GuideState::seen, true);
    if (qEnvironmentVariableIsSet("TOVRA_SMALL")) {
        m_size = {960, 600};
        Settings::shared().set(Preferences::appTextScale, 1.3);
    }
    m_model = std::make_unique<AppModel>();
    m_window = std::make_unique<MainWindow>(*m_model);
    m_window->start();
    showWindow(*m_window, m_size);
}

void AppWindow::quit()
{
    m_window.reset();
    m_model->shutDown();
    m_model.reset();
}

} // namespace tovra::test
