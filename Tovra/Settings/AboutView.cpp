#include "Tovra/Settings/AboutView.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/SystemInfo.h"
#include "TovraCore/Base/BuildInfo.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

namespace {

constexpr auto copyTitle = "Copy System Info";

/// A link in the accent, or nothing when the build was given no address.
Button *link(const QString &name, const QString &url, const UIText &title)
{
    if (url.isEmpty())
        return nullptr;
    auto *button = named(new Button(title, Button::Role::plain), name);
    button->setInk(Palette::accent);
    button->tip(url)->onClick([url] { openOutside(url, url); });
    return button;
}

} // namespace

AboutView::AboutView(QWidget *owner, AppModel &app)
    : Sheet(owner, 320), m_app(app), m_copy(named(new Button(copyTitle, Button::Role::plain), "copySystemInfo"))
{
    setObjectName("about");
    setAccessibleName("About Tovra");
    const QString maker = BuildInfo::maker();
    auto *icon = new SymbolView("app", {}, 88);
    auto *name = (new Label(QString("Tovra"), TextStyle::title))->weight(QFont::DemiBold)->centered();
    name->setObjectName("name");
    auto *version = named(new Label("Version " + BuildInfo::version() + " (" + BuildInfo::build() + ")",
                                    TextStyle::callout, Palette::secondary),
                          "version")
                        ->centered();
    auto *guide = named(new Button("Tovra Guide & comparison", Button::Role::plain), "openGuide");
    guide->setInk(Palette::accent);
    guide->onClick([this] {
        accept();
        emit AppEvents::shared().openGuide();
    });
    m_copy->setInk(Palette::secondary);
    m_copy->small()->tip("Version, Linux, processor and MySQL Shell details for bug reports")->onClick([this] {
        copySystemInfo();
    });

    Column column{
        aligned(icon, Qt::AlignHCenter),
        gap(2),
        name,
        version,
        gap(4),
        (new Label("A MySQL client for large databases.", TextStyle::callout, Palette::secondary))->centered(),
    };
    if (Button *site = link("website", BuildInfo::downloadURL(), "Download Tovra"))
        column.add(aligned(site, Qt::AlignHCenter));
    // Backups need it; this is where to get it.
    if (app.shellStatus().state == AppModel::ShellStatus::State::missing)
        column.add(aligned(link("shellDownload", shellDownloadAddress(), "Get MySQL Shell"), Qt::AlignHCenter));
    if (!maker.isEmpty()) {
        column.add(gap(6));
        column.add((new Label("Developed by", TextStyle::callout, Palette::secondary))->centered());
        column.add(named((new Label(maker, TextStyle::callout))->centered(), "maker"));
        if (Button *profile = link("makerPage", BuildInfo::makerURL(), "About the maker"))
            column.add(aligned(profile, Qt::AlignHCenter));
        column.add(gap(6));
        column.add(named(new Label("© " + QString::number(QDate::currentDate().year()) + " " + maker,
                                   TextStyle::caption, Palette::tertiary),
                         "year")
                       ->centered());
    }
    column.add(gap(2));
    column.add(aligned(guide, Qt::AlignHCenter));
    column.add(aligned(m_copy, Qt::AlignHCenter));
    column.spacing(6).margins(20, 10, 20, 0).attachTo(this);
}

AboutView *AboutView::present(QWidget *owner, AppModel &app)
{
    if (auto *open = owner->window()->findChild<AboutView *>(); open && open->isVisible())
        return open;
    auto *about = new AboutView(owner, app);
    about->open();
    return about;
}

void AboutView::copySystemInfo()
{
    QGuiApplication::clipboard()->setText(SystemInfo::current(m_app).text());
    m_copy->setTitle("Copied");
    // Each click resets the title two seconds later, so the earliest click still pending decides.
    QTimer::singleShot(2000, this, [this] { m_copy->setTitle(copyTitle); });
}

} // namespace tovra
