#include "Tovra/Monitor/DashboardPage.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"

#include <QAreaSeries>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

namespace tovra {

namespace {

QString field(const QMap<QString, QString> &status, std::initializer_list<const char *> keys, const QString &absent)
{
    for (const char *key : keys) {
        if (status.contains(key))
            return status.value(key);
    }
    return absent;
}

bool isWholeNumber(const QString &text)
{
    static const QRegularExpression number("^[+-]?[0-9]+$");
    return number.match(text).hasMatch();
}

} // namespace

QString DashboardPage::milliseconds(double value)
{
    const QLocale locale;
    return value >= 1000 ? locale.toString(value / 1000, 'f', 1) + " s" : locale.toString(value, 'f', 0) + " ms";
}

QString DashboardPage::decimal(double value)
{
    const double rounded = std::round(value * 10) / 10;
    return QLocale().toString(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1);
}

QString DashboardPage::duration(double seconds)
{
    const qint64 minutes = qint64(seconds) / 60;
    const std::pair<qint64, const char *> units[] = {
        {minutes / 1440, "d"}, {minutes / 60 % 24, "h"}, {minutes % 60, "m"}};
    QStringList parts;
    for (const auto &[value, unit] : units) {
        if (value > 0 && parts.size() < 2)
            parts << QString::number(value) + unit;
    }
    return parts.isEmpty() ? "0m" : parts.join(' ');
}

/// The six figures, in as many columns as fit.
class DashboardPage::Tiles : public QWidget
{
public:
    struct Tile
    {
        QWidget *card;
        Label *value;
    };

    Tiles()
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins({});
        m_grid->setSpacing(10);
        const std::pair<const char *, const char *> tiles[] = {
            {"Queries / sec", "speedometer"},   {"Connections", "person.2"},
            {"Slow queries / min", "tortoise"}, {"Network in / out", "arrow.up.arrow.down"},
            {"Buffer pool hits", "memorychip"}, {"Uptime", "clock"},
        };
        for (const auto &[title, symbol] : tiles) {
            auto *value = (new Label("—", TextStyle::title3))->weight(QFont::DemiBold)->eliding();
            auto *card =
                Column{
                    Row{new SymbolView(symbol, Palette::secondary, 12),
                        grow(new Label(title, TextStyle::caption, Palette::secondary))}
                        .spacing(4),
                    value,
                }
                    .spacing(4)
                    .margins(16)
                    .on(Surface::Level::card);
            value->setAccessibleName(title);
            m_tiles.push_back({card, named(value, title)});
        }
        place(3);
    }

    void set(size_t tile, const QString &value, bool alert)
    {
        m_tiles[tile].value->setText(value);
        m_tiles[tile].value->setInk(alert ? Palette::warning : Palette::text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Rows of equal length: six, three, two or one to a row.
        const int fits = width() / scaled(160);
        place(fits >= 6 ? 6 : fits >= 3 ? 3 : std::max(1, fits));
    }

private:
    void place(int columns)
    {
        if (columns == m_columns)
            return;
        m_columns = columns;
        for (size_t i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles[i].card, int(i) / columns, int(i) % columns);
    }

    QGridLayout *m_grid;
    std::vector<Tile> m_tiles;
    int m_columns = 0;
};

/// One history: an area under a line, in the accent.
class DashboardPage::Chart : public QWidget
{
public:
    explicit Chart(const UIText &title)
        : m_view(new QChartView), m_line(new QLineSeries), m_area(new QAreaSeries(m_line)), m_time(new QDateTimeAxis),
          m_values(new QValueAxis)
    {
        // The area draws the line but doesn't own it: it goes with the area, which the chart owns.
        m_line->setParent(m_area);
        QChart *chart = m_view->chart();
        chart->setBackgroundVisible(false);
        chart->legend()->hide();
        chart->setMargins({0, 4, 4, 0});
        chart->addSeries(m_area);
        chart->addAxis(m_time, Qt::AlignBottom);
        chart->addAxis(m_values, Qt::AlignLeft);
        m_area->attachAxis(m_time);
        m_area->attachAxis(m_values);
        m_time->setVisible(false);
        m_values->setLabelFormat("%.0f");
        m_values->setTickCount(3);
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setStyleSheet({});
        Column{(new Label(title, TextStyle::caption, Palette::secondary))->weight(QFont::DemiBold), grow(m_view)}
            .spacing(6)
            .margins(16)
            .attachTo(this);
        Theme::follow(this, [this] {
            const QColor accent = Palette::accent();
            QColor wash = accent;
            wash.setAlphaF(0.18);
            m_area->setBrush(wash);
            m_area->setPen(QPen(accent, 2));
            m_values->setLabelsColor(Palette::secondary());
            m_values->setLabelsFont(Font::kStyle(TextStyle::caption));
            m_values->setGridLinePen(QPen(Palette::line(), 1));
            m_values->setLinePen(Qt::NoPen);
            m_view->setBackgroundBrush(Qt::NoBrush);
            m_view->viewport()->setAutoFillBackground(false);
            m_view->setAutoFillBackground(false);
        });
    }

    void show(const std::vector<DashboardState::Point> &history, double DashboardState::Point::*member)
    {
        QList<QPointF> points;
        double highest = 1;
        for (const DashboardState::Point &point : history) {
            points << QPointF(double(point.date.toMSecsSinceEpoch()), point.*member);
            highest = std::max(highest, point.*member);
        }
        m_line->replace(points);
        if (!history.empty())
            m_time->setRange(history.front().date, std::max(history.back().date, history.front().date.addSecs(2)));
        m_values->setRange(0, std::ceil(highest * 1.15));
    }

private:
    QChartView *m_view;
    QLineSeries *m_line;
    QAreaSeries *m_area;
    QDateTimeAxis *m_time;
    QValueAxis *m_values;
};

/// The largest tables, each with a bar of its data and, lighter, its indexes.
class DashboardPage::TableBars : public QWidget
{
public:
    void set(std::vector<TableSize> tables)
    {
        m_tables = std::move(tables);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {scaled(400), rowHeight() * int(m_tables.size())}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont callout = Font::kStyle(TextStyle::callout);
        const QFont caption = Font::kStyle(TextStyle::caption);
        const double scale = std::max<double>(1, m_tables.empty() ? 1 : double(m_tables.front().totalBytes()));
        const int nameWidth = scaled(220), sizeWidth = scaled(70), rowsWidth = scaled(110), spacing = scaled(10);
        for (size_t i = 0; i < m_tables.size(); ++i) {
            const TableSize &table = m_tables[i];
            const QRect row(0, int(i) * rowHeight(), width(), rowHeight());
            Painting::text(painter, row.adjusted(0, 0, -(row.width() - nameWidth), 0), table.schema + '.' + table.name,
                           callout, Palette::text());
            const QRect rows(row.right() - rowsWidth, row.top(), rowsWidth, row.height());
            Painting::text(painter, rows, "~" + counted(table.rows, "row"), caption, Palette::secondary(),
                           Qt::AlignRight);
            const QRect size(rows.left() - spacing - sizeWidth, row.top(), sizeWidth, row.height());
            Painting::text(painter, size, byteCount(table.totalBytes()), caption, Palette::text(), Qt::AlignRight);
            const int left = nameWidth + spacing, available = std::max(0, size.left() - spacing - left);
            const QRectF bar(left, row.center().y() - scaled(4), available, scaled(8));
            painter.save();
            QPainterPath capsule;
            capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
            painter.setClipPath(capsule);
            const double data = available * double(table.dataBytes) / scale;
            const double indexes = available * double(table.indexBytes) / scale;
            QColor light = Palette::accent();
            light.setAlphaF(0.4);
            painter.fillRect(QRectF(bar.left(), bar.top(), data, bar.height()), Palette::accent());
            painter.fillRect(QRectF(bar.left() + data, bar.top(), indexes, bar.height()), light);
            painter.restore();
        }
    }

private:
    static int rowHeight() { return scaled(24); }

    std::vector<TableSize> m_tables;
};

DashboardPage::DashboardPage(ConnectionSession &session)
    : m_state(session), m_caption(named(new Label({}, TextStyle::caption, Palette::secondary), "caption")),
      m_error(named((new Label({}, TextStyle::callout, Palette::danger))->wrapping(), "dashboardError")),
      m_pause(named(new Button("Pause", Button::Role::secondary, "pause.fill"), "pause")), m_tiles(new Tiles),
      m_queries(new Chart("Queries per second")), m_running(new Chart("Running threads")),
      m_replicaHost((new Label({}, TextStyle::callout))->weight(QFont::DemiBold)),
      m_replicaLag(new Label({}, TextStyle::callout)), m_replicaThreads(new Label({}, TextStyle::callout)),
      m_replicaError((new Label({}, TextStyle::callout, Palette::danger))->eliding()),
      m_long(named(new RowList, "longRunning")), m_kill(named(new Button("Kill"), "kill")),
      m_topNote(named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), "topNote")),
      m_top(named(new RowList, "heaviest")), m_tables(named(new TableBars, "largestTables"))
{
    m_errorRow =
        Row{aligned(new SymbolView("exclamationmark.triangle.fill", Palette::danger), Qt::AlignTop), grow(m_error)}
            .spacing(6)
            .widget();
    m_pause->small()->onClick([this] { m_state.setPaused(!m_state.isPaused()); });
    m_kill->small()->tip("Stop this statement (the connection stays open)")->onClick([this] {
        const int row = m_long->currentRow();
        if (row < 0 || row >= std::ssize(m_state.longRunning()))
            return;
        const QString id = tovra::field(m_state.longRunning()[size_t(row)], 0);
        if (!m_state.ownIDs().contains(id.toLongLong()))
            return m_state.stopStatement(id);
        confirm(this,
                {.title = "Stop a statement of Tovra's own?",
                 .message = "Tovra itself is waiting for it, in a query tab or a page of its own.",
                 .action = "Kill"},
                [this, id] { m_state.stopStatement(id); });
    });
    connect(m_long, &RowList::currentRowChanged, this, &DashboardPage::refresh);
    auto *openTop = m_openTop = iconButton("text.cursor", "Open in a query tab (then Explain it)")->small();
    const auto openQuery = [this, &session] {
        if (const int row = m_top->currentRow(); row >= 0 && row < std::ssize(m_state.top()))
            session.newQuery(m_state.top()[size_t(row)].text);
    };
    openTop->onClick(openQuery);
    connect(m_top, &RowList::doubleChosen, this, openQuery);

    auto *charts = Row{grow(card(m_queries)), grow(card(m_running))}.spacing(10).widget();
    charts->setFixedHeight(scaled(150));
    m_replicaCard =
        Row{
            new SymbolView("arrow.triangle.branch", Palette::secondary),
            m_replicaHost,
            m_replicaLag,
            m_replicaThreads,
            grow(m_replicaError),
        }
            .spacing(16)
            .margins(16)
            .on(Surface::Level::card);
    m_longCard =
        Column{
            Row{new Label("Running longer than 5 seconds", TextStyle::headline), stretch, m_kill},
            m_long,
        }
            .spacing(6)
            .margins(16)
            .on(Surface::Level::card);
    auto *topCard =
        Column{
            Row{new Label("Heaviest queries", TextStyle::headline),
                new Label("by total time since the server started", TextStyle::caption, Palette::secondary), stretch,
                openTop}
                .spacing(8),
            m_topNote,
            m_top,
        }
            .spacing(6)
            .margins(16)
            .on(Surface::Level::card);
    auto *tablesCard =
        Column{
            new Label("Largest tables", TextStyle::headline),
            m_tables,
            new Label("Dark: data · light: indexes. Row counts are InnoDB estimates.", TextStyle::caption,
                      Palette::tertiary),
        }
            .spacing(6)
            .margins(16)
            .on(Surface::Level::card);
    auto *content =
        Column{
            Row{m_caption, grow(m_errorRow), m_pause}.spacing(8),
            m_tiles,
            charts,
            m_replicaCard,
            m_longCard,
            topCard,
            tablesCard,
            stretch,
        }
            .spacing(16)
            .margins(16)
            .widget();
    Column{grow(new ScrollArea(content))}.spacing(0).attachTo(named(this, "dashboard"));
    connect(&m_state, &DashboardState::changed, this, &DashboardPage::refresh);
    refresh();
}

QWidget *DashboardPage::card(QWidget *content)
{
    return Column{grow(content)}.spacing(0).on(Surface::Level::card);
}

void DashboardPage::refresh()
{
    const DashboardState &state = m_state;
    m_error->setText(state.error().value_or(QString()));
    m_errorRow->setVisible(state.error().has_value());
    m_caption->setVisible(!state.error());
    m_caption->setText(state.isPaused() ? "Paused" : "Live · every 2 s");
    m_pause->setTitle(state.isPaused() ? "Resume" : "Pause");
    m_pause->setSymbol(state.isPaused() ? "play.fill" : "pause.fill");

    if (const auto &rates = state.rates()) {
        const QLocale locale;
        m_tiles->set(0, decimal(rates->queriesPerSecond), false);
        m_tiles->set(1,
                     QString::number(qint64(rates->threadsConnected)) + " · "
                         + QString::number(qint64(rates->threadsRunning)) + " running",
                     false);
        m_tiles->set(2, decimal(rates->slowQueriesPerMinute), rates->slowQueriesPerMinute > 0);
        m_tiles->set(3,
                     byteCount(qint64(rates->bytesInPerSecond)) + "/s · " + byteCount(qint64(rates->bytesOutPerSecond))
                         + "/s",
                     false);
        const auto hits = rates->bufferPoolHitRate;
        m_tiles->set(4, hits ? locale.toString(*hits * 100, 'f', 1) + "%" : "—", hits && *hits < 0.95);
        m_tiles->set(5, duration(rates->uptime), false);
    } else {
        for (size_t tile = 0; tile < 6; ++tile)
            m_tiles->set(tile, "—", false);
    }
    m_queries->show(state.history(), &DashboardState::Point::qps);
    m_running->show(state.history(), &DashboardState::Point::running);

    m_replicaCard->setVisible(state.replica().has_value());
    if (const auto &replica = state.replica()) {
        const QString io = field(*replica, {"Replica_IO_Running", "Slave_IO_Running"}, "?");
        const QString sql = field(*replica, {"Replica_SQL_Running", "Slave_SQL_Running"}, "?");
        const QString lag = field(*replica, {"Seconds_Behind_Source", "Seconds_Behind_Master"}, {});
        m_replicaHost->setText("Replica of " + field(*replica, {"Source_Host", "Master_Host"}, "?"));
        m_replicaLag->setText("Lag: " + (lag.isEmpty() ? QString("unknown") : lag + " s"));
        m_replicaLag->setInk(isWholeNumber(lag) && lag.toLongLong() > 30 ? Palette::warning : Palette::text);
        m_replicaThreads->setText("IO " + io + " · SQL " + sql);
        m_replicaThreads->setInk(io == "Yes" && sql == "Yes" ? Palette::secondary : Palette::danger);
        m_replicaError->setText(replica->value("Last_Error"));
    }

    m_longCard->setVisible(!state.longRunning().empty());
    const bool mayKill = !state.session().profile().readOnly;
    // The list is read again every tick and its rows move as statements end, so the choice follows the thread.
    const QString chosenID = m_long->currentRow() >= 0 && m_long->currentRow() < std::ssize(m_shownLong)
                                 ? m_shownLong[size_t(m_long->currentRow())]
                                 : QString();
    m_shownLong.clear();
    std::vector<ListRow> longRows;
    for (const TextRow &row : state.longRunning()) {
        const QString info = tovra::field(row, 5).isEmpty() ? tovra::field(row, 4) : tovra::field(row, 5);
        const bool isOwn = state.ownIDs().contains(tovra::field(row, 0).toLongLong());
        m_shownLong << tovra::field(row, 0);
        longRows.push_back({
            .title = info.simplified(),
            .subtitle = '#' + tovra::field(row, 0) + " · " + tovra::field(row, 1) + " · "
                        + (row.size() > 2 && row[2] ? *row[2] : QString("—")) + " · " + tovra::field(row, 4)
                        + (isOwn ? " · Tovra" : ""),
            .trailing = (row.size() > 3 && row[3] ? *row[3] : QString("?")) + "s",
            .badge = Palette::warning,
            .monospaced = true,
            .toolTip = info,
        });
    }
    m_long->setRows(std::move(longRows));
    m_long->setCurrentRow(chosenID.isEmpty() ? -1 : int(m_shownLong.indexOf(chosenID)));
    const int chosen = m_long->currentRow();
    m_kill->setVisible(mayKill);
    m_kill->setEnabled(chosen >= 0 && chosen < std::ssize(state.longRunning())
                       && !tovra::field(state.longRunning()[size_t(chosen)], 0).isEmpty());

    using enum DashboardState::DigestState;
    switch (state.digestState()) {
    case listed:
        m_topNote->setText(state.top().empty() ? "No statements recorded yet." : QString());
        break;
    case switchedOff:
        m_topNote->setText("performance_schema is off on this server, as it is by default on MariaDB. Set "
                           "performance_schema=ON in the server's configuration and restart it to see them.");
        break;
    case unread:
    case refused:
        m_topNote->setText("Needs performance_schema (on by default in MySQL 8) and SELECT on it.");
        break;
    }
    m_topNote->setVisible(!m_topNote->text().isEmpty());
    std::vector<ListRow> topRows;
    for (const TopQuery &query : state.top()) {
        QStringList statistics{query.schema.isEmpty() ? "—" : query.schema, "avg " + milliseconds(query.avgMs),
                               counted(query.rowsExamined, "row") + " read · " + grouped(query.rowsSent) + " sent"};
        if (query.noIndexUsed > 0)
            statistics << "no index ×" + grouped(query.noIndexUsed);
        topRows.push_back({.title = query.text,
                           .subtitle = statistics.join(" · "),
                           .trailing = milliseconds(query.totalMs) + " · " + grouped(query.count) + "×",
                           .monospaced = true,
                           .toolTip = query.text});
    }
    m_top->setRows(std::move(topRows));
    m_top->setVisible(!state.top().empty());
    m_openTop->setVisible(!state.top().empty());
    m_tables->set(state.tables());
}

} // namespace tovra
