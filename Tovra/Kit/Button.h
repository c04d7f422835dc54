#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/Palette.h"

#include <QPushButton>

namespace tovra {

/// A title, a symbol, or both. A click does not take the focus away from an editor. The modifiers chain:
/// `(new Button("Run", Button::Role::primary, "play.fill"))->tip("Run (⌘↩)")->onClick([this] { run(); })`.
class Button : public QPushButton
{
    Q_OBJECT

public:
    enum class Role {
        secondary,
        primary,     ///< one to a sheet, where Return presses it
        destructive, ///< red; Return presses it only when it has the focus
        plain,       ///< no face until the pointer is over it: toolbars
        chip,        ///< small and outlined: filters and tags
    };

    explicit Button(const UIText &title, Role role = Role::secondary, QString symbol = {});

    Role role() const { return m_role; }
    void setRole(Role role);
    const QString &title() const { return m_title; }
    void setTitle(const UIText &title);
    void setSymbol(QString symbol);
    /// The colour of title and symbol, in place of the role's. An empty ink gives that back.
    void setInk(Ink ink);

    Button *onClick(std::function<void()> run);
    /// Makes it a toggle, lit while it is checked. `changed` is called for the user's clicks only.
    Button *onToggle(std::function<void(bool)> changed);
    /// Makes a click drop down a menu. A button with a title gets a chevron.
    Button *withMenu(Menu::Builder build);
    Button *tip(const UIText &text);
    /// Lower, with smaller text: for footers, status bars and rows.
    Button *small();
    /// Gives way when space is short, for a title that is a name.
    Button *eliding();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont titleFont() const;
    int symbolSize() const;
    int padding() const;
    QColor contentColor() const;
    void paintFace(QPainter &painter) const;

    QString m_title;
    Role m_role;
    QString m_symbol;
    Ink m_ink;
    bool m_small = false;
    bool m_eliding = false;
    bool m_hasMenu = false;
};

/// A card that can be pressed. A subclass paints what is on it.
class CardButton : public QAbstractButton
{
public:
    explicit CardButton(const UIText &title);

protected:
    virtual void paintContent(QPainter &painter) = 0;

    void paintEvent(QPaintEvent *) override;
};

/// A square, plain button. The tooltip is also its accessible name.
Button *iconButton(const QString &symbol, const UIText &toolTip);

} // namespace tovra
