#include "Tovra/Workspace/MainWindow.h"

#include "Tovra/Connections/ConnectionManager.h"
#include "Tovra/Connections/WelcomeView.h"
#include "Tovra/DataGrid/PendingEditsQuestion.h"
#include "Tovra/Guide/GuideView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ResultState.h"
#include "Tovra/Settings/AboutView.h"
#include "Tovra/Settings/SettingsWindow.h"
#include "Tovra/Workspace/CommandPalette.h"
#include "Tovra/Workspace/TopBar.h"
#include "Tovra/Workspace/WorkspaceShell.h"

#include <QScreen>
#include <QStackedLayout>

namespace tovra {

namespace {

constexpr SettingKey<QString> windowGeometry{"layout.window"};

} // namespace

MainWindow::MainWindow(AppModel &app) : m_app(app), m_menuBar(new MenuBar(app)), m_toast(new ToastView(this))
{
    setWindowTitle("Tovra");
    setMinimumSize(960, 600);
    auto *content = new QWidget;
    m_pages = new QStackedLayout(content);
    Column{content}.spacing(0).attachTo(this);
    layout()->setMenuBar(m_menuBar);

    connect(&app, &AppModel::activeConnectionChanged, this, &MainWindow::showPage);
    connect(&app, &AppModel::toastChanged, this, &MainWindow::showToast);
    connect(&app, &AppModel::connectionManagerRequested, this, &MainWindow::showConnectionManager);
    connect(m_toast, &ToastView::clicked, &app, &AppModel::dismissToast);
    connect(&AppEvents::shared(), &AppEvents::quickOpen, this, &MainWindow::showCommandPalette);
    connect(&AppEvents::shared(), &AppEvents::openGuide, this, &MainWindow::showGuide);
    connect(&AppEvents::shared(), &AppEvents::openSettings, this, [this] { SettingsWindow::present(this, m_app); });
    connect(&AppEvents::shared(), &AppEvents::openAbout, this, [this] { AboutView::present(this, m_app); });
    showPage();

    connect(&app, &AppModel::activeConnectionChanged, this, &MainWindow::tintMenuBar);
    connect(&app, &AppModel::connectionsChanged, this, &MainWindow::tintMenuBar);
    Settings::shared().watch(Preferences::tintWindowByEnvironment, this, [this] { tintMenuBar(); });
    Theme::follow(this, [this] { tintMenuBar(); });
}

void MainWindow::start(bool offerTour)
{
    if (!restoreGeometry(QByteArray::fromBase64(Settings::shared().get(windowGeometry).toLatin1())))
        resize(QSize(1360, 860).boundedTo(screen()->availableSize() * 0.92));
    if (const ConnectionSession *session = m_app.activeSession())
        m_app.open(session->profile());
    show();
    showToast();
    if (offerTour && !Settings::shared().get(GuideState::seen)) {
        QTimer::singleShot(0, this, [this] {
            // After the tour, a first start goes on as usual. Not on its destruction: the window's own end destroys
            // it too, when this window is no longer one.
            connect(GuideView::present(this, m_app, GuideState::tourPage), &QDialog::finished, this, [this] {
                if (m_app.connections().empty())
                    showConnectionManager();
            });
        });
    } else if (m_app.connections().empty()) {
        QTimer::singleShot(0, this, &MainWindow::showConnectionManager);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    std::vector<ResultState *> pending;
    for (const ConnectionSession *session : m_app.sessions())
        std::ranges::copy(session->pendingEdits(), std::back_inserter(pending));
    if (!pending.empty()) {
        // Asked again after the answer, when there is nothing left to ask about.
        event->ignore();
        if (!hasSheet())
            settlePendingEdits(this, pending, "the open grids", [this] { close(); });
        return;
    }
    emit closed();
}

void MainWindow::keepPlace()
{
    Settings::shared().set(windowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
}

void MainWindow::showPage()
{
    const bool hasSession = m_app.activeSession();
    QWidget *&page = hasSession ? m_workspace : m_welcome;
    if (!page) {
        page = hasSession ? static_cast<QWidget *>(new WorkspaceShell(m_app)) : new WelcomeView(m_app);
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(page);
}

void MainWindow::tintMenuBar()
{
    const ConnectionSession *session = m_app.activeSession();
    QPalette palette;
    palette.setColor(QPalette::Window, TopBar::background(session ? session->profile() : ConnectionProfile()));
    m_menuBar->setPalette(palette);
}

void MainWindow::showToast()
{
    const auto &toast = m_app.toast();
    if (!toast)
        return m_toast->dismiss();
    m_toast->present(toast->message, toast->isError);

    // A sheet that covers it shows it too, clear of the buttons that may have caused it.
    const QRect place(m_toast->mapToGlobal(QPoint()), m_toast->size());
    for (Sheet *sheet : findChildren<Sheet *>()) {
        if (!sheet->isVisible() || !sheet->geometry().contains(place.center()))
            continue;
        auto *copy = new ToastView(sheet);
        connect(copy, &ToastView::clicked, &m_app, &AppModel::dismissToast);
        connect(&m_app, &AppModel::toastChanged, copy, &QObject::deleteLater);
        copy->present(toast->message, toast->isError);
    }
}

void MainWindow::showConnectionManager()
{
    if (hasSheet())
        return;
    const auto first = m_app.connections().empty() ? std::nullopt : std::optional(m_app.connections().front().id);
    ConnectionManager::present(this, m_app, m_app.activeConnectionID() ? m_app.activeConnectionID() : first);
}

void MainWindow::showCommandPalette()
{
    if (ConnectionSession *session = m_app.activeSession(); session && !hasSheet())
        (new CommandPalette(this, m_app, *session, m_menuBar->commands()))->show();
}

void MainWindow::showGuide(const QString &page)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    GuideView::present(this, m_app, page);
}

bool MainWindow::hasSheet() const
{
    return std::ranges::any_of(findChildren<Sheet *>(), &QWidget::isVisible);
}

} // namespace tovra
