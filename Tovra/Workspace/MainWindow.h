#pragma once

#include "Tovra/Model/AppModel.h"

#include <QWidget>

class QStackedLayout;

namespace tovra {

class MenuBar;
class ToastView;

/// The one main window: the menu bar over the workspace or the welcome screen. The model must outlive it.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(AppModel &app);

    /// Shows the window where it was last, and goes on from there: it connects to the connection that was active
    /// or, on a first start, offers the tour and then asks for a connection. Scripted runs offer no tour.
    void start(bool offerTour = true);
    /// Keeps where the window is for the next start, whether it was closed or the application ends otherwise.
    void keepPlace();

signals:
    /// The user closed the window, which ends the application.
    void closed();

protected:
    void closeEvent(QCloseEvent *) override;

private:
    void showPage();
    void tintMenuBar();
    void showToast();
    void showConnectionManager();
    void showCommandPalette();
    void showGuide(const QString &page);
    bool hasSheet() const;

    AppModel &m_app;
    MenuBar *m_menuBar;
    QStackedLayout *m_pages;
    QWidget *m_welcome = nullptr;
    QWidget *m_workspace = nullptr;
    ToastView *m_toast;
};

} // namespace tovra
