#pragma once

#include <QScrollArea>
#include <QSplitter>

namespace tovra {

/// A background. Derive a pane from it, or put a box on one: `Row{…}.margins(8, 6).on(Surface::Level::panel)`.
class Surface : public QWidget
{
    Q_OBJECT

public:
    enum class Level {
        base,  ///< main content
        panel, ///< sidebars, toolbars, headers and footers; part it from the content with a `Hairline`
        card,  ///< raised, rounded and outlined
        well,  ///< sunken, rounded and outlined: previews of SQL, lists inside a sheet
    };

    explicit Surface(Level level = Level::base, QWidget *parent = nullptr);

    /// Grown or shrunk, it draws again only its edges and the room it gains, not what it holds: for a surface that
    /// draws nothing but its own background, not for a pane that derives from it.
    void keepsWhatItHolds();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Level m_level;
};

/// A separator one pixel thick. In a toolbar, give a vertical one a `length`.
class Hairline : public QWidget
{
public:
    explicit Hairline(Qt::Orientation orientation = Qt::Horizontal, int length = 0);

protected:
    void paintEvent(QPaintEvent *) override;
};

/// Panes parted by a hairline that can be dragged. None can be dragged shut.
class Splitter : public QSplitter
{
public:
    Splitter(Qt::Orientation orientation, std::initializer_list<QWidget *> panes = {});
};

/// Scrolls `content` vertically, over whatever surface lies behind it.
class ScrollArea : public QScrollArea
{
public:
    explicit ScrollArea(QWidget *content);

    /// For a long text that holds nothing to focus: Tab stops on the area itself, which then shows its focus and
    /// scrolls with the arrows and the page keys.
    ScrollArea *readableByKeys();

protected:
    bool event(QEvent *event) override;

private:
    bool m_readable = false;
};

} // namespace tovra
