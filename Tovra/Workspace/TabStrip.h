#pragma once

#include "Tovra/Model/AppModel.h"

#include <QScrollArea>

class QBoxLayout;

namespace tovra {

class Button;
class TabButton;

/// The open tabs of all connections, in one row that scrolls sideways to show the active one whole, starting at the
/// edge of a tab so that none is cut at the left. When they don't fit,
/// `allTabs` offers every one of them in a menu.
class TabStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit TabStrip(AppModel &app);

    /// In order.
    const std::vector<TabButton *> &buttons() const { return m_buttons; }
    /// For the owner to place beside the strip; shown only while tabs are out of view.
    Button *allTabs() const { return m_allTabs; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();
    void revealActiveTab();
    void showAllTabsButton();

    AppModel &m_app;
    QBoxLayout *m_row;
    std::vector<TabButton *> m_buttons;
    QPointer<TabButton> m_active;
    Button *m_allTabs;
};

} // namespace tovra
