#pragma once

#include "Tovra/Model/AppModel.h"

#include <QScrollArea>

class QBoxLayout;

namespace tovra {

class TabButton;

/// The open tabs of all connections, in one row that scrolls sideways.
class TabStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit TabStrip(AppModel &app);

    /// In order.
    const std::vector<TabButton *> &buttons() const { return m_buttons; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();
    void revealActiveTab();

    AppModel &m_app;
    QBoxLayout *m_row;
    std::vector<TabButton *> m_buttons;
    QPointer<TabButton> m_active;
};

} // namespace tovra
