#include "Tovra/Workspace/EmptyWorkspace.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"

namespace tovra {

namespace {

class StartTile : public CardButton
{
public:
    StartTile(QString symbol, const UIText &title, const UIText &keys, std::function<void()> run)
        : CardButton(title), m_symbol(std::move(symbol)), m_title(title), m_keys(keys)
    {
        setFixedSize(130, 110);
        connect(this, &QAbstractButton::clicked, this, std::move(run));
    }

protected:
    void paintContent(QPainter &painter) override
    {
        Symbols::paint(painter, m_symbol, {0, 14, width(), 40}, Palette::accent(), scaled(26));
        Painting::text(painter, {4, 58, width() - 8, 22}, m_title, Font::kStyle(TextStyle::headline), Palette::text(),
                       Qt::AlignHCenter);
        Painting::text(painter, {4, 80, width() - 8, 18}, m_keys, Font::kStyle(TextStyle::caption), Palette::tertiary(),
                       Qt::AlignHCenter);
    }

private:
    QString m_symbol;
    QString m_title;
    QString m_keys;
};

} // namespace

EmptyWorkspace::EmptyWorkspace()
    : m_title((new Label({}, TextStyle::title))->weight(QFont::DemiBold)->eliding()->centered())
{
    setObjectName("emptyWorkspace");
    using Kind = WorkspaceTab::Kind;
    // A new table gets a new identity each time, so two clicks open two tabs.
    const auto opening = [this](WorkspaceTab tab) {
        return [this, tab] {
            if (m_session)
                m_session->open(tab.kind == Kind::newTable ? WorkspaceTab::newTable() : tab, true);
        };
    };
    Column{
        stretch,
        m_title,
        Row{
            stretch,
            new StartTile("text.cursor", "New Query", "⌘T", [] { emit AppEvents::shared().openQuery({}); }),
            new StartTile("tablecells.badge.ellipsis", "New Table", {}, opening(WorkspaceTab::newTable())),
            new StartTile("externaldrive.badge.timemachine", "Back Up", "⇧⌘B", opening({.kind = Kind::backups})),
            new StartTile("arrow.counterclockwise", "Restore", {}, opening({.kind = Kind::restore})),
            stretch,
        }
            .spacing(14),
        (new Label("Press ⌘P to jump to any table.", TextStyle::body, Palette::secondary))->eliding()->centered(),
        stretch,
    }
        .spacing(22)
        .margins(16)
        .attachTo(this);
}

void EmptyWorkspace::showSession(ConnectionSession &session)
{
    m_session = &session;
    m_title->setText(session.schema().isEmpty() ? session.profile().displayName() : session.schema());
}

} // namespace tovra
