#include "Tovra/Monitor/ConsolePage.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Symbols.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Task.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/FileManager.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace tovra {

namespace {

constexpr int sqlLines = 3;

QString timeText(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (date.secsTo(QDateTime::currentDateTimeUtc()) > 86'400)
        return locale.toString(local.date(), QLocale::ShortFormat) + ' ' + time;
    return time;
}

QString countText(const QueryLogEntry &entry)
{
    if (entry.affected)
        return QString::number(*entry.affected) + " affected";
    if (entry.rows)
        return grouped(*entry.rows) + (*entry.rows == 1 ? " row" : " rows");
    return {};
}

/// One row: who ran what where and how it went, then the statement, then its error.
class EntryDelegate : public QStyledItemDelegate
{
public:
    EntryDelegate(QObject *parent, const ConsoleState &state, std::function<bool()> showsConnection)
        : QStyledItemDelegate(parent), m_state(state), m_showsConnection(std::move(showsConnection))
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        const int line = QFontMetrics(sqlFont()).lineSpacing();
        return {scaled(200), scaled(8 + 18 + 3) + line * sqlLines};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QueryLogEntry &entry = m_state.entries()[size_t(m_state.shown()[size_t(index.row())])];
        painter->save();
        QRect area = option.rect.adjusted(scaled(14), scaled(4), -scaled(14), -scaled(4));
        const QFont caption = Font::kStyle(TextStyle::caption);
        QRect meta(area.left(), area.top(), area.width(), scaled(18));

        const auto leftText = [&](const QString &text, const QColor &color) {
            const int width = Painting::text(*painter, meta, text, caption, color);
            meta.setLeft(meta.left() + width + scaled(6));
        };
        leftText(timeText(entry.date), Palette::tertiary());
        const bool isOwn = entry.origin == QueryOrigin::app;
        const QString origin = label(entry.origin);
        const QSize pill = Painting::pillSize(origin);
        Painting::pill(*painter, {meta.left(), meta.center().y() - pill.height() / 2, pill.width(), pill.height()},
                       origin, isOwn ? Palette::secondary() : Palette::accent());
        meta.setLeft(meta.left() + pill.width() + scaled(6));
        if (entry.isWrite) {
            const QRect mark = writeMark(option, entry);
            Symbols::paint(*painter, "pencil.line", mark, Palette::warning());
            meta.setLeft(mark.right() + 1 + scaled(6));
        }
        const QString duration = QString::number(entry.milliseconds) + " ms";
        const int durationWidth = Painting::textWidth(duration, caption);
        Painting::text(*painter, meta, duration, caption,
                       entry.milliseconds > 1000 ? Palette::warning() : Palette::secondary(), Qt::AlignRight);
        meta.setRight(meta.right() - durationWidth - scaled(8));
        if (const QString count = countText(entry); !count.isEmpty()) {
            const int width = Painting::textWidth(count, caption);
            Painting::text(*painter, meta, count, caption, Palette::tertiary(), Qt::AlignRight);
            meta.setRight(meta.right() - width - scaled(8));
        }
        const QString database = entry.database.isEmpty() ? "—" : entry.database;
        leftText(m_showsConnection() ? entry.connection + " · " + database : database, Palette::secondary());

        const QFont sql = sqlFont();
        const int line = QFontMetrics(sql).lineSpacing();
        QRect text(area.left(), meta.bottom() + scaled(3), area.width(),
                   line * (entry.error ? sqlLines - 1 : sqlLines));
        painter->setFont(sql);
        painter->setPen(isOwn ? Palette::secondary() : Palette::text());
        painter->setClipRect(text);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, shownStart(entry.sql, text, sql));
        painter->setClipping(false);
        if (entry.error) {
            const bool blocked = entry.error->startsWith("Blocked");
            const QColor color = blocked ? Palette::warning() : Palette::danger();
            QRect error(area.left(), text.bottom() + 1, area.width(), line);
            const int size = scaled(12);
            Symbols::paint(*painter, blocked ? "lock.fill" : "xmark.octagon.fill",
                           {error.left(), error.center().y() - size / 2, size, size}, color);
            error.setLeft(error.left() + size + scaled(6));
            Painting::text(*painter, error, entry.error->simplified(), caption, color);
        }
        painter->setPen(Palette::line());
        painter->drawLine(option.rect.left() + scaled(14), option.rect.bottom(), option.rect.right() - scaled(14),
                          option.rect.bottom());
        painter->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QueryLogEntry &entry = m_state.entries()[size_t(m_state.shown()[size_t(index.row())])];
        if (event->type() == QEvent::ToolTip && entry.isWrite && writeMark(option, entry).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), "Changes data or structure", view);
            return true;
        }
        QToolTip::hideText();
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    /// Where the mark of a statement that writes stands: after the time and the origin.
    static QRect writeMark(const QStyleOptionViewItem &option, const QueryLogEntry &entry)
    {
        const QRect area = option.rect.adjusted(scaled(14), scaled(4), -scaled(14), -scaled(4));
        const int left = area.left() + Painting::textWidth(timeText(entry.date), Font::kStyle(TextStyle::caption))
                         + Painting::pillSize(label(entry.origin)).width() + 2 * scaled(6);
        const int size = scaled(12);
        return {left, area.top() + scaled(18) / 2 - size / 2, size, size};
    }

    /// As much of the statement's start as can fill the box, and some to spare: laying all of a long one out for
    /// each paint would cost as much as it is long.
    static QString shownStart(const QString &sql, const QRect &box, const QFont &font)
    {
        const QFontMetrics metrics(font);
        const qsizetype perLine = box.width() / std::max(1, metrics.horizontalAdvance(u' ')) + 1;
        return sql.left(2 * perLine * (box.height() / std::max(1, metrics.lineSpacing()) + 1));
    }

    static QFont sqlFont()
    {
        QFont font = Font::kStyle(TextStyle::callout, Font::Design::monospaced);
        return font;
    }

    const ConsoleState &m_state;
    std::function<bool()> m_showsConnection;
};

} // namespace

/// As many rows as the state shows; the delegate reads them from the state.
class ConsolePage::Model : public QAbstractListModel
{
public:
    Model(QObject *parent, const ConsoleState &state) : QAbstractListModel(parent), m_state(state) {}
    /// Resets only when other entries are shown, so that a press or a double click on a row survives the statements
    /// that keep arriving meanwhile.
    void reset()
    {
        std::vector<QUuid> ids;
        ids.reserve(m_state.shown().size());
        for (const qsizetype position : m_state.shown())
            ids.push_back(m_state.entries()[size_t(position)].id);
        if (ids == m_ids) {
            if (!ids.empty())
                emit dataChanged(index(0), index(int(ids.size()) - 1));
            return;
        }
        beginResetModel();
        m_ids = std::move(ids);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_state.shown().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::AccessibleTextRole && role != Qt::DisplayRole)
            return {};
        return m_state.entries()[size_t(m_state.shown()[size_t(index.row())])].sql;
    }

private:
    const ConsoleState &m_state;
    std::vector<QUuid> m_ids;
};

ConsolePage::ConsolePage(AppModel &app, ConnectionSession &session)
    : m_state(app, session), m_source(named(new EnumChoice<ConsoleSource, SegmentedControl>, "source")),
      m_filter(named(new EnumPicker<ConsoleFilter>, "filter")),
      m_thisConnection(named(new CheckBox("This connection only", true), "thisConnection")),
      m_search(named(new SearchField("Filter SQL"), "search")),
      m_clear(named(iconButton("trash", "Clear the live console"), "clear")),
      m_reveal(named(iconButton("folder", "Show writes.jsonl in Finder"), "reveal")), m_model(new Model(this, m_state)),
      m_list(named(new QListView, "entries")), m_empty(new StateView),
      m_footer(named((new Label({}, TextStyle::caption, Palette::tertiary))->eliding(Qt::ElideMiddle), "footer"))
{
    auto *source = static_cast<EnumChoice<ConsoleSource, SegmentedControl> *>(m_source);
    source->onPick([this](ConsoleSource value) { m_state.setSource(value); });
    auto *filter = static_cast<EnumPicker<ConsoleFilter> *>(m_filter);
    for (int i = 0; i < m_filter->count(); ++i)
        m_filter->setItemData(i, QString(enumCases(ConsoleFilter{})[size_t(i)].hint), Qt::ToolTipRole);
    filter->onPick([this](ConsoleFilter value) { m_state.setFilter(value); });
    m_thisConnection->onToggle([this](bool on) { m_state.setThisConnectionOnly(on); });
    m_search->onEdit([this](const QString &text) { m_state.setSearch(text); });
    m_clear->onClick([this] { m_state.clearLive(); });
    m_reveal->onClick([] {
        runInBackground(
            nullptr, [] { FileManager::reveal(QueryLog::writeLog()); }, [](Outcome<>) {})
            .detach();
    });

    m_list->setModel(m_model);
    m_list->setItemDelegate(new EntryDelegate(this, m_state, [this] { return !m_state.isThisConnectionOnly(); }));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    setContextMenu(m_list, [this](Menu &menu, const QPoint &point) { showMenu(menu, point); });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        m_state.openInQuery(m_state.entries()[size_t(m_state.shown()[size_t(index.row())])]);
    });

    auto *bar =
        Row{
            m_source, m_filter, m_thisConnection, stretch, withWidth(m_search, 220), m_clear, m_reveal,
        }
            .spacing(10)
            .margins(12, 8)
            .on(Surface::Level::panel);
    auto *footer = Row{grow(m_footer)}.margins(6).on(Surface::Level::panel);
    Column{bar, new Hairline, grow(m_list), grow(m_empty), new Hairline, footer}.spacing(0).attachTo(
        named(this, "console"));
    connect(&m_state, &ConsoleState::changed, this, &ConsolePage::refresh);
    refresh();
}

void ConsolePage::refresh()
{
    const bool isLive = m_state.source() == ConsoleSource::live;
    m_filter->setVisible(isLive);
    m_filter->setToolTip(enumCase(m_state.filter()).hint);
    m_clear->setVisible(isLive);
    m_reveal->setVisible(!isLive);
    m_model->reset();
    const bool isEmpty = m_state.shown().empty();
    m_list->setVisible(!isEmpty);
    m_empty->setVisible(isEmpty);
    if (isEmpty && m_state.isLoading())
        m_empty->showLoading("Reading the write log…");
    else if (isEmpty && isLive)
        m_empty->showEmpty("list.bullet.rectangle", "Nothing logged yet",
                           "Statements appear here as they run. Try “Everything” to include Tovra's own queries.");
    else if (isEmpty)
        m_empty->showEmpty("list.bullet.rectangle", "No writes recorded",
                           "Every INSERT, UPDATE, DELETE and DDL statement Tovra runs is kept here permanently.");
    const QString shown = QString::number(m_state.shown().size());
    m_footer->setText(isLive ? shown + " of " + QString::number(m_state.entries().size())
                                   + " statements this session · newest first"
                             : shown + " writes · stored in " + QueryLog::writeLog());
}

void ConsolePage::showMenu(Menu &menu, const QPoint &point)
{
    const QModelIndex index = m_list->indexAt(point);
    if (!index.isValid())
        return;
    const QueryLogEntry entry = m_state.entries()[size_t(m_state.shown()[size_t(index.row())])];
    menu.add(
        "Copy SQL", [sql = entry.sql] { QGuiApplication::clipboard()->setText(sql); }, "doc.on.doc");
    menu.add(
        "Open in New Query Tab", [this, entry] { m_state.openInQuery(entry); }, "text.cursor");
}

} // namespace tovra
