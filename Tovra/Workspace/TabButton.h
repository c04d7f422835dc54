#pragma once

#include "Tovra/Model/AppModel.h"

#include <QWidget>

namespace tovra {

class Button;
class Menu;
class TextField;

/// One tab of the strip. It must go when its tab or its session does.
class TabButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ title)

public:
    TabButton(AppModel &app, OpenTab tab);

    const OpenTab &tab() const { return m_tab; }
    const QString &title() const { return m_look.title; }
    bool isActive() const { return m_look.active; }
    /// Whether it carries its connection's initials.
    bool showsConnection() const { return m_look.initials.has_value(); }

    /// Reads the model again. `showsConnection` adds the connection's initials.
    void refresh(bool showsConnection);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override { placeChildren(); }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Look
    {
        QString title;
        std::optional<QString> initials;
        ColorTag color = ColorTag::none;
        bool active = false;
        bool inActiveConnection = false;
        bool pinned = false;
        bool preview = false;

        bool operator==(const Look &) const = default;
    };

    QString toolTipText() const;
    QFont titleFont(bool emphasized) const;
    QRect titleArea() const;
    QRect endArea() const;
    void placeChildren();

    void fillContextMenu(Menu &menu);
    void startRename();
    void endRename(bool commit);

    AppModel &m_app;
    const OpenTab m_tab;
    Look m_look;
    QString m_toolTip; ///< unwrapped
    Button *m_close;
    TextField *m_nameField = nullptr;
    QPointer<QWidget> m_focusBeforeRename;
};

} // namespace tovra
