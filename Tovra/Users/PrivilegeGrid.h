#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovra {

/// A box for each privilege of a group, in columns at least 190 pixels wide and as wide as the longest label needs. One
/// widget paints them all, since an account can have many scopes with dozens of privileges each. Space toggles the
/// current box, the arrows move.
class PrivilegeGrid : public QWidget
{
    Q_OBJECT

public:
    struct Box
    {
        QString name; ///< the privilege
        QString label;
        QString help;
        bool checked = false;
        bool changed = false; ///< since the account was loaded: drawn in the accent
    };

    explicit PrivilegeGrid(std::vector<Box> boxes);

    const std::vector<Box> &boxes() const { return m_boxes; }
    void setState(const QString &name, bool checked, bool changed);
    /// Where the box of that privilege is; empty when there is none.
    QRect boxRect(const QString &name) const;
    /// Gives the grids one column width, the widest that any of them needs, so that their columns line up.
    static void shareColumns(const std::vector<PrivilegeGrid *> &grids);
    /// Called with the privilege and its new state when the user clicks or presses Space.
    void onToggle(std::function<void(const QString &, bool)> toggled) { m_toggled = std::move(toggled); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measure();
    int neededWidth() const;
    int columns(int width) const;
    int rowHeight() const;
    int indexAt(const QPoint &point) const;
    void toggle(int index);

    std::vector<Box> m_boxes;
    std::function<void(const QString &, bool)> m_toggled;
    int m_current = 0;
    int m_columnWidth = 0;
    std::vector<QPointer<PrivilegeGrid>> m_peers; ///< the grids it shares its column width with, itself among them
};

} // namespace tovra
