#include "Tovra/Backups/HistoryTable.h"

#include "Tovra/Backups/RunLook.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Symbols.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/FileManager.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QUrl>

namespace tovra {

namespace {

constexpr int buttonSide = 22;

bool isCloud(const RunRecord &record)
{
    return record.path.startsWith("s3://");
}

QString sizeText(const std::optional<qint64> &bytes)
{
    return bytes ? byteCount(*bytes) : QString("—");
}

} // namespace

class HistoryTable::Model : public QAbstractTableModel
{
public:
    Model(AppModel &app, QObject *parent) : QAbstractTableModel(parent), m_app(app)
    {
        connect(&app, &AppModel::historyChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    const RunRecord &record(int row) const { return m_app.history()[size_t(row)]; }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_app.history().size());
    }
    int columnCount(const QModelIndex &) const override { return HistoryTable::columnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const RunRecord &run = record(index.row());
        switch (index.column()) {
        case what:
            return run.title;
        case when:
            return QLocale().toString(run.startedAt.toLocalTime().date(), "d MMM yyyy") + ", "
                   + QLocale().toString(run.startedAt.toLocalTime().time(), QLocale::ShortFormat);
        case took:
            return run.duration() ? shortDuration(*run.duration()) : QString("—");
        case size:
            return sizeText(run.bytes);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case what:
            return nativeText("What");
        case when:
            return nativeText("When");
        case took:
            return nativeText("Took");
        case size:
            return nativeText("Size");
        default:
            return QString();
        }
    }

private:
    AppModel &m_app;
};

class HistoryTable::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(HistoryTable &table) : QStyledItemDelegate(&table), m_table(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const RunRecord &run = m_table.m_model->record(index.row());
        const QRect area = option.rect.adjusted(6, 0, -6, 0);
        painter->save();
        switch (index.column()) {
        case status: {
            const RunLook look = runLook(run.status);
            Symbols::paint(*painter, look.symbol, option.rect, look.tint(), scaled(14));
            break;
        }
        case what:
            paintWhat(*painter, area, run);
            break;
        case actions:
            paintActions(*painter, index.row(), run);
            break;
        default:
            Painting::text(*painter, area, index.data().toString(), Font::kStyle(TextStyle::callout),
                           Palette::secondary());
        }
        painter->restore();
    }

private:
    static void paintWhat(QPainter &painter, const QRect &area, const RunRecord &run)
    {
        const QFont titleFont = Font::kStyle(TextStyle::body);
        const int titleHeight = QFontMetrics(titleFont).height();
        if (!run.message || run.message->isEmpty()) {
            Painting::text(painter, area, run.title, titleFont, Palette::text());
            return;
        }
        const QFont captionFont = Font::kStyle(TextStyle::caption);
        const QFontMetrics caption(captionFont);
        const int top = area.center().y() - (titleHeight + 2 * caption.lineSpacing()) / 2;
        Painting::text(painter, {area.left(), top, area.width(), titleHeight}, run.title, titleFont, Palette::text());
        painter.setFont(captionFont);
        painter.setPen(run.status == RunRecord::Status::failed ? Palette::danger() : Palette::secondary());
        // Two lines at most; the second ends in "…" when there is more.
        QTextLayout layout(QString(*run.message).replace('\n', ' '), captionFont);
        layout.beginLayout();
        int y = top + titleHeight;
        for (int line = 0; line < 2; ++line) {
            QTextLine text = layout.createLine();
            if (!text.isValid())
                break;
            text.setLineWidth(area.width());
            const QString rest = layout.text().mid(text.textStart());
            const QString shown =
                line == 1 ? caption.elidedText(rest, Qt::ElideRight, area.width()) : rest.left(text.textLength());
            painter.drawText(QPoint(area.left(), y + caption.ascent()), shown);
            y += caption.lineSpacing();
        }
        layout.endLayout();
    }

    void paintActions(QPainter &painter, int row, const RunRecord &run) const
    {
        const QColor ink = Palette::secondary();
        const QRect log = m_table.actionRect(row, Action::log);
        if (run.scheduled)
            Symbols::paint(painter, "calendar", log.translated(-log.width(), 0), Palette::tertiary(), scaled(13));
        Symbols::paint(painter, "doc.text", log, ink, scaled(14));
        Symbols::paint(painter, isCloud(run) ? "icloud" : "folder", m_table.actionRect(row, Action::dump), ink,
                       scaled(14));
    }

    HistoryTable &m_table;
};

HistoryTable::HistoryTable(AppModel &app) : m_app(app), m_model(new Model(app, this))
{
    setObjectName("history");
    setModel(m_model);
    setItemDelegate(new Delegate(*this));
    setSelectionMode(NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(what, QHeaderView::Stretch);
    Theme::follow(this, [this] {
        verticalHeader()->setDefaultSectionSize(scaled(48));
        for (const auto &[column, width] : {std::pair{status, 32}, {when, 150}, {took, 80}, {size, 90}, {actions, 84}})
            horizontalHeader()->resizeSection(column, scaled(width));
    });
}

QString HistoryTable::logFile(const RunRecord &record)
{
    const QFileInfoList logs =
        QDir(TovraPaths::logs()).entryInfoList({uuidText(record.id) + "*.log"}, QDir::Files, QDir::Time);
    return logs.isEmpty() ? QString() : logs.front().filePath();
}

QRect HistoryTable::actionRect(int row, Action action) const
{
    const QRect cell = visualRect(m_model->index(row, actions));
    const int side = scaled(buttonSide);
    const int right = cell.right() - 6 - (action == Action::log ? side + 2 : 0);
    return {right - side + 1, cell.center().y() - side / 2, side, side};
}

std::optional<HistoryTable::Action> HistoryTable::actionAt(const QPoint &point, int *row) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || index.column() != actions)
        return std::nullopt;
    *row = index.row();
    for (const Action action : {Action::log, Action::dump}) {
        if (actionRect(index.row(), action).contains(point))
            return action;
    }
    return std::nullopt;
}

void HistoryTable::perform(int row, Action action)
{
    const RunRecord run = m_model->record(row);
    if (action == Action::log) {
        if (const QString log = logFile(run); !log.isEmpty()) {
            FileManager::open(log, [app = QPointer<AppModel>(&m_app), log](const QString &why) {
                if (app)
                    app->showError("Couldn't open the log " + log + ": " + why);
            });
        }
    } else if (isCloud(run)) {
        QGuiApplication::clipboard()->setText(run.path);
    } else if (!run.path.isEmpty()) {
        FileManager::reveal(run.path);
    }
}

void HistoryTable::mousePressEvent(QMouseEvent *event)
{
    int row = -1;
    if (const auto action = actionAt(event->position().toPoint(), &row); action && event->button() == Qt::LeftButton)
        perform(row, *action);
    else
        QTableView::mousePressEvent(event);
}

namespace {

/// The button of a row that a key presses: Return or Space the log's, ⌘Return the dump's.
std::optional<HistoryTable::Action> keyedAction(const QKeyEvent &event)
{
    const int key = event.key();
    if (event.isAutoRepeat())
        return std::nullopt;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event.modifiers() == Qt::NoModifier)
        return HistoryTable::Action::log;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event.modifiers() == Qt::ControlModifier)
        return HistoryTable::Action::dump;
    return std::nullopt;
}

} // namespace

bool HistoryTable::event(QEvent *event)
{
    // The row's key goes before a window shortcut of the same keys.
    if (event->type() == QEvent::ShortcutOverride && currentIndex().isValid()
        && keyedAction(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void HistoryTable::keyPressEvent(QKeyEvent *event)
{
    if (const auto action = keyedAction(*event); action && currentIndex().isValid())
        return perform(currentIndex().row(), *action);
    QTableView::keyPressEvent(event);
}

void HistoryTable::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const int row = currentIndex().row();
    if (row < 0 || !Painting::showsFocus(*this))
        return;
    QPainter painter(viewport());
    const QRect area = visualRect(m_model->index(row, 0)).united(visualRect(m_model->index(row, columnCount - 1)));
    Painting::focusRing(painter, area.adjusted(2, 1, -2, -1), Metrics::controlRadius);
}

void HistoryTable::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    if (!currentIndex().isValid() && m_model->rowCount({}) > 0)
        setCurrentIndex(m_model->index(0, what));
    viewport()->update();
}

void HistoryTable::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void HistoryTable::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();
}

void HistoryTable::mouseMoveEvent(QMouseEvent *event)
{
    int row = -1;
    viewport()->setCursor(actionAt(event->position().toPoint(), &row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

bool HistoryTable::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    int row = -1;
    const auto action = actionAt(help->pos(), &row);
    QString tip;
    if (action == Action::log)
        tip = nativeText("Open log");
    else if (action == Action::dump)
        tip = isCloud(m_model->record(row)) ? "Copy " + m_model->record(row).path : nativeText("Show in Finder");
    else if (const QModelIndex index = indexAt(help->pos());
             index.isValid() && index.column() == actions && m_model->record(index.row()).scheduled)
        tip = nativeText("Scheduled run");
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
    return true;
}

} // namespace tovra
