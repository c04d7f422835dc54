#pragma once

#include <QDialog>
#include <QPointer>

namespace tovra {

/// What sheets and popovers share: a frameless, rounded window that keeps its place over the window of its owner,
/// fits itself to its content, and deletes itself when it closes or its owner goes.
class FloatingWindow : public QDialog
{
    Q_OBJECT

public:
    ~FloatingWindow() override;

    /// Both are scaled with the text and bounded by the main window. A height of 0 fits the content.
    void setPreferredSize(int width, int height = 0);

    void setVisible(bool visible) override;

protected:
    enum class Kind { sheet, popover };

    FloatingWindow(QWidget *owner, Kind kind, int width);

    /// Where the window goes, given its size and the main window's area on the screen.
    virtual QPoint position(const QSize &size, const QRect &bounds) const = 0;
    /// A click on the window behind.
    virtual void clickedOutside() {}

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    class Backdrop;
    class Rim;

    QColor background() const;
    QWidget *mainWindow() const;
    void place();

    const Kind m_kind;
    QSize m_preferred;
    Rim *m_rim;
    QPointer<QWidget> m_backdrop;
};

} // namespace tovra
