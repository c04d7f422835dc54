#include "Tovra/Workspace/TabButton.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/DataGrid/PendingEditsQuestion.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/RecordList.h"
#include "Tovra/Workspace/TabContent.h"

#include <QMouseEvent>

namespace tovra {

namespace {

constexpr int padding = 10;
constexpr int itemGap = 6;

QSize badgeSize()
{
    return {scaled(18), scaled(14)};
}

int symbolSize()
{
    return scaled(12);
}

/// Closes those of the open tabs that `chosen` picks, unless they are pinned, asking about their pending edits.
void closeTabs(QWidget *owner, AppModel &app, const std::function<bool(const OpenTab &)> &chosen)
{
    std::vector<OpenTab> tabs = app.openTabs();
    std::erase_if(tabs, std::not_fn(chosen));
    // The shown tab goes last, so that none of the others is shown, and loaded, on the way.
    std::ranges::stable_partition(tabs, [](const OpenTab &open) { return open.session->selectedTab() != open.tab; });
    for (const OpenTab &open : tabs) {
        if (!open.session->isPinned(open.tab))
            closeTabAsking(owner, *open.session, open.tab);
    }
}

void rename(AppModel &app, QueryDocument &document, const QString &name)
{
    document.setCustomName(name.isEmpty() ? std::nullopt : std::optional(name));
    document.session().savePinnedTabs();
    if (name.isEmpty() || !document.savedID())
        return;
    app.whenSnippetsArrive(&document, [&app, &document, name] {
        std::vector<Snippet> snippets = app.snippets();
        if (Snippet *saved = findByID(snippets, document.savedID().value_or(QUuid()))) {
            saved->name = name;
            document.setSaved(saved->id, name);
            app.setSnippets(std::move(snippets));
            document.session().savePinnedTabs();
        }
    });
}

} // namespace

TabButton::TabButton(AppModel &app, OpenTab tab)
    : m_app(app), m_tab(std::move(tab)), m_close(named(iconButton({}, "Close Tab"), "close"))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_close->setParent(this);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->onClick([this] { closeTabAsking(window(), *m_tab.session, m_tab.tab); });
    setContextMenu(this, [this](Menu &menu, auto) { fillContextMenu(menu); });
}

void TabButton::refresh(bool showsConnection)
{
    const ConnectionSession &session = *m_tab.session;
    const bool inActiveConnection = m_app.activeConnectionID() == session.profile().id;
    const Look look{
        .title = tabTitle(session, m_tab.tab),
        .initials = showsConnection ? std::optional(initials(session.profile())) : std::nullopt,
        .color = session.profile().effectiveColor(),
        .active = inActiveConnection && session.selectedTab() == m_tab.tab,
        .inActiveConnection = inActiveConnection,
        .pinned = session.isPinned(m_tab.tab),
        .preview = session.previewTab() == m_tab.tab,
    };
    if (assign(m_look, look)) {
        setAccessibleName(look.title);
        m_close->setHidden(look.pinned);
        placeChildren();
        updateGeometry();
        update();
    }
    // Wrapping a tip measures its text, and a switch refreshes every tab.
    if (QString tip = toolTipText(); assign(m_toolTip, std::move(tip)))
        setToolTip(plainToolTip(m_toolTip));
}

QString TabButton::toolTipText() const
{
    QString text = m_tab.session->profile().displayName();
    if (const QString database = m_tab.session->database(m_tab.tab); !database.isEmpty())
        text += " · " + database;
    text += " — " + m_look.title;
    if (m_look.preview)
        text += "\nPreview tab (italic): replaced by the next table you click. Double-click to keep it.";
    if (m_look.pinned)
        text += "\nPinned: stays open and comes back next launch. Right-click to unpin.";
    return text;
}

QFont TabButton::titleFont(bool emphasized) const
{
    QFont font = Font::kStyle(TextStyle::callout, emphasized ? QFont::DemiBold : QFont::Normal);
    font.setItalic(m_look.preview);
    return font;
}

QRect TabButton::titleArea() const
{
    const int left = padding + (m_look.initials ? badgeSize().width() + itemGap : 0) + symbolSize() + itemGap;
    // Always measured in the wider weight, so that selecting a tab doesn't shift its neighbours.
    const int natural = Painting::textWidth(m_look.title, titleFont(true)) + 1;
    return {left, 0, m_nameField ? scaled(140) : std::min(natural, scaled(m_look.pinned ? 110 : 200)), height()};
}

QRect TabButton::endArea() const
{
    const int side = scaled(18);
    return {titleArea().right() + 4, (height() - side) / 2, side, side};
}

QSize TabButton::sizeHint() const
{
    return {endArea().right() + 6, Metrics::controlHeight()};
}

void TabButton::placeChildren()
{
    m_close->setGeometry(endArea());
    if (m_nameField)
        m_nameField->setGeometry(titleArea().adjusted(-2, 0, 0, 0));
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_look.inActiveConnection ? 1 : 0.6);
    if (m_look.active) {
        Painting::box(painter, rect(), Metrics::controlRadius, Palette::elevated(), Palette::line());
        Painting::fillRounded(painter, QRect(8, height() - 2, width() - 16, 2), 1, Palette::accent());
    }
    if (m_look.initials) {
        const QRect badge({padding, (height() - badgeSize().height()) / 2}, badgeSize());
        Painting::fillRounded(painter, badge, 3, Palette::color(m_look.color));
        Painting::text(painter, badge.adjusted(-4, 0, 4, 0), *m_look.initials, Font::k(9, QFont::Bold),
                       Palette::onAccent(), Qt::AlignHCenter);
    }

    const QRect title = titleArea();
    Symbols::paint(painter, tabSymbol(m_tab.tab), {title.left() - itemGap - symbolSize(), 0, symbolSize(), height()},
                   m_look.active ? Palette::accent() : Palette::secondary(), symbolSize());
    if (!m_nameField)
        Painting::text(painter, title, m_look.title, titleFont(m_look.active),
                       m_look.active ? Palette::text() : Palette::secondary());
    if (m_look.pinned)
        Symbols::paint(painter, "pin.fill", endArea(), faded(Palette::accent(), 0.8), scaled(10));
    else
        Symbols::paint(painter, "xmark", endArea(), faded(Palette::secondary(), m_look.active ? 1 : 0.55), scaled(10));
}

void TabButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_app.activate(*m_tab.session, m_tab.tab);
}

void TabButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_tab.tab.kind == WorkspaceTab::Kind::query)
        startRename();
    else
        m_app.activate(*m_tab.session, m_tab.tab, true);
}

void TabButton::fillContextMenu(Menu &menu)
{
    menu.add(m_look.pinned ? "Unpin Tab" : "Pin Tab", [this] { m_tab.session->togglePin(m_tab.tab); });
    if (m_tab.tab.kind == WorkspaceTab::Kind::query) {
        menu.add("Rename Tab…", [this] {
            m_app.activate(*m_tab.session, m_tab.tab);
            startRename();
        });
    }
    menu.addSeparator();
    menu.add("Close", [this] { closeTabAsking(window(), *m_tab.session, m_tab.tab); });

    const auto addClosing = [&](const UIText &title, std::function<bool(const OpenTab &)> chosen) {
        menu.add(title, [this, chosen] { closeTabs(window(), m_app, chosen); });
    };
    addClosing("Close Others", [this](const OpenTab &open) { return open != m_tab; });
    addClosing("Close Tabs to the Right", [this](const OpenTab &open) {
        const std::vector<WorkspaceTab> &order = m_tab.session->tabs();
        return open.session == m_tab.session
               && std::ranges::find(order, open.tab) > std::ranges::find(order, m_tab.tab);
    });
    addClosing("Close Tabs for " + m_tab.session->profile().displayName(),
               [this](const OpenTab &open) { return open.session == m_tab.session; });
    addClosing("Close All", [](const OpenTab &) { return true; });
}

void TabButton::startRename()
{
    if (m_nameField)
        return;
    m_focusBeforeRename = window()->focusWidget();
    m_nameField = named(new TextField("Tab name"), "tabName", "Tab name")->bare();
    m_nameField->setParent(this);
    m_nameField->setFont(titleFont(true));
    m_nameField->setText(m_look.title);
    m_nameField->selectAll();
    m_nameField->installEventFilter(this);
    addFocusShortcut(m_nameField, "↩", [this] { endRename(true); });
    addFocusShortcut(m_nameField, "Esc", [this] { endRename(false); });
    placeChildren();
    updateGeometry();
    m_nameField->show();
    m_nameField->setFocus();
}

bool TabButton::eventFilter(QObject *, QEvent *event)
{
    // The field's own context menu takes the focus too.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        endRename(true);
    return false;
}

void TabButton::endRename(bool commit)
{
    TextField *field = std::exchange(m_nameField, nullptr);
    if (!field)
        return;
    if (field->hasFocus() && m_focusBeforeRename)
        m_focusBeforeRename->setFocus();
    field->hide();
    field->deleteLater();
    updateGeometry();
    update();

    const QString name = field->text().trimmed();
    if (QueryDocument *document = m_tab.session->queryDoc(m_tab.tab); commit && document)
        rename(m_app, *document, name);
}

} // namespace tovra
