#include "Tovra/Sidebar/SidebarHeader.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Sidebar/DatabaseSwitcher.h"
#include "Tovra/Sidebar/SidebarMenus.h"

namespace tovra {

class SidebarHeader::DatabaseButton : public QAbstractButton
{
public:
    explicit DatabaseButton(const ConnectionSession &session) : m_session(session)
    {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        addFocusShortcut(this, "↩", [this] { click(); });
        Theme::follow(this, [this] { setFixedHeight(scaled(32)); });
        connect(&session, &ConnectionSession::catalogChanged, this, [this] { refresh(); });
        refresh();
    }

    void setOpen(bool isOpen)
    {
        m_isOpen = isOpen;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool isLit = m_isOpen || Painting::showsFocus(*this);
        Painting::box(painter, rect(), 8, underMouse() ? Palette::fill() : Palette::hover(),
                      isLit ? Palette::accent() : Palette::line());

        const int symbol = Metrics::symbolSize();
        const int chevron = scaled(12);
        Symbols::paint(painter, "cylinder.fill", {9, 0, symbol, height()}, Palette::accent(), symbol);
        Symbols::paint(painter, "chevron.up.chevron.down", {width() - 9 - chevron, 0, chevron, height()},
                       Palette::secondary(), chevron);
        Painting::text(painter, rect().adjusted(symbol + 17, 0, -chevron - 13, 0), title(),
                       Font::kStyle(TextStyle::headline),
                       m_session.schema().isEmpty() ? Palette::secondary() : Palette::text());
    }

private:
    QString title() const { return m_session.schema().isEmpty() ? "Choose a database…" : m_session.schema(); }

    void refresh()
    {
        setText(plainTitle(title()));
        setToolTip(plainToolTip(title() + "\nSwitch database (" + QString::number(m_session.catalog().schemas.size())
                                + " on this server)"));
    }

    const ConnectionSession &m_session;
    bool m_isOpen = false;
};

SidebarHeader::SidebarHeader(const SidebarSheets &sheets)
    : m_sheets(sheets), m_database(named(new DatabaseButton(sheets.session), "database"))
{
    Button *refresh =
        named(iconButton("arrow.clockwise", "Refresh databases, tables and objects (⇧⌘R)"), "refreshCatalog");
    Button *create = (new Button("New", Button::Role::plain, "plus"))
                         ->tip("Create a table, view, routine, trigger, event or database");
    Column{
        Row{
            gap(2),
            grow((new Label("DATABASE", TextStyle::caption, Palette::tertiary))->weight(QFont::DemiBold)->eliding()),
            refresh->small()->onClick([this] { refreshCatalog(); }),
            create->small()->withMenu([this](Menu &menu) { fillCreateMenu(menu, m_sheets); }),
        }
            .spacing(0),
        m_database,
    }
        .spacing(4)
        .attachTo(this);

    connect(m_database, &QAbstractButton::clicked, this, &SidebarHeader::showSwitcher);
    connect(&AppEvents::shared(), &AppEvents::openDatabasePopover, this, &SidebarHeader::showSwitcher);
}

void SidebarHeader::refreshCatalog()
{
    m_sheets.session.refreshCatalog(this, [this](const std::optional<QString> &error) {
        if (error)
            m_sheets.app.showError("Couldn't refresh the schema: " + *error);
        else
            m_sheets.app.show("Refreshed " + m_sheets.session.schema());
    });
}

void SidebarHeader::showSwitcher()
{
    if (!isVisible() || (m_switcher && m_switcher->isVisible()))
        return;
    m_switcher = new Popover(m_database, 280);
    Column{new DatabaseSwitcher(*m_switcher, m_sheets.session, m_sheets)}.attachTo(m_switcher);
    connect(m_switcher, &QDialog::finished, this, [this] { m_database->setOpen(false); });
    m_database->setOpen(true);
    m_switcher->show();
}

} // namespace tovra
