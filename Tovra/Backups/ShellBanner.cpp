#include "Tovra/Backups/ShellBanner.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QUrl>

namespace tovra {

ShellBanner::ShellBanner(AppModel &app)
    : m_app(app), m_reason((new Label({}, TextStyle::callout, Palette::secondary))->wrapping()->selectable())
{
    setObjectName("shellBanner");
    auto *copy = (new Button("Copy download address"))->small()->onClick([] {
        QGuiApplication::clipboard()->setText(shellDownloadAddress());
    });
    auto *check = (new Button("Check again"))->small()->onClick([this] { m_app.checkShell(); });
    auto *download = (new Button("Download page"))->small()->onClick([] {
        openOutside(shellDownloadAddress(), "the download page");
    });
    Row{
        aligned(new SymbolView("exclamationmark.triangle.fill", Palette::warning, 20), Qt::AlignTop),
        grow(Column{
            new Label("MySQL Shell is needed for backup & restore", TextStyle::headline),
            m_reason,
            Row{copy, check, download, stretch}.spacing(6),
        }
                 .spacing(6)),
    }
        .spacing(12)
        .margins(14)
        .attachTo(this);
    connect(&app, &AppModel::shellStatusChanged, this, &ShellBanner::refresh);
    refresh();
}

void ShellBanner::refresh()
{
    const bool missing = m_app.shellStatus().state == AppModel::ShellStatus::State::missing;
    m_reason->setText(m_app.shellStatus().text);
    if (parentWidget() || !missing)
        setVisible(missing);
}

void ShellBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(Palette::warning(), 0.1));
    painter.drawRoundedRect(QRectF(rect()), Metrics::cardRadius, Metrics::cardRadius);
}

} // namespace tovra
