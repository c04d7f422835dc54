#pragma once

#include <QScrollArea>

namespace tovra {

class TableState;

/// The way along foreign keys that led to one table tab, each step a button, the tab's own step with the filters
/// that it has now. It scrolls sideways when it is too long.
class FKBreadcrumb : public QScrollArea
{
    Q_OBJECT

public:
    explicit FKBreadcrumb(TableState &state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void showTrail();
    void revealCurrent();

    TableState &m_state;
    QWidget *m_current = nullptr;
    QStringList m_labels; ///< those shown
};

} // namespace tovra
