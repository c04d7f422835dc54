#include "Tovra/Backups/JobGrid.h"

#include "Tovra/Backups/JobCard.h"
#include "Tovra/Kit/Kit.h"

#include <QScrollBar>
#include <QTimer>

namespace tovra {

namespace {

constexpr int minimumCardWidth = 340;
constexpr int spacing = 14;
constexpr int cardsPerTurn = 2;

} // namespace

JobGrid::JobGrid(AppModel &app, std::function<void(const BackupJob &)> onEdit)
    : m_app(app), m_onEdit(std::move(onEdit)), m_content(new QWidget)
{
    setObjectName("jobGrid");
    setWidget(m_content);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &JobGrid::place);
    Theme::follow(this, [this] {
        m_cardHeight = 0;
        place();
    });
}

void JobGrid::setJobs(std::vector<BackupJob> jobs)
{
    m_jobs = std::move(jobs);
    refresh();
}

void JobGrid::refresh()
{
    std::ranges::fill(m_shown, -1);
    place();
}

void JobGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    place();
}

int JobGrid::columns() const
{
    const int width = viewport()->width();
    return std::max(1, (width + scaled(spacing)) / (scaled(minimumCardWidth) + scaled(spacing)));
}

int JobGrid::cardHeight() const
{
    if (!m_cardHeight) {
        // The tallest a card gets: a message of three lines under the tiles.
        JobCard sample(m_app, {});
        sample.show(BackupJob{.name = "Sample", .schedule = {Schedule::Daily{}}});
        auto *message = sample.findChild<QWidget *>("lastMessage");
        message->setVisible(true);
        auto *label = static_cast<QLabel *>(message);
        label->setText("1\n2\n3");
        m_cardHeight = sample.sizeHint().height();
    }
    return m_cardHeight;
}

void JobGrid::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // After the page's first frame.
    queuePlace();
}

void JobGrid::queuePlace()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_placeQueued = false;
        m_toMake = cardsPerTurn;
        place();
        m_toMake = 0;
    });
}

void JobGrid::place()
{
    if (!isVisible())
        return;
    // Making a card takes a while, and so does measuring one: only a turn of their own makes them, a few at a time,
    // so that opening the page or a page full of them never holds the window up.
    if (!m_cardHeight) {
        if (m_toMake == 0)
            return queuePlace();
        --m_toMake;
    }
    const int count = int(m_jobs.size());
    const int perRow = columns();
    const int gap = scaled(spacing);
    const int height = cardHeight();
    const int rows = (count + perRow - 1) / perRow;
    const int width = viewport()->width();
    m_content->resize(width, std::max(0, rows * (height + gap) - gap));

    const int top = verticalScrollBar()->value();
    const int firstRow = std::max(0, top / (height + gap));
    const int lastRow = std::min(rows - 1, (top + viewport()->height()) / (height + gap));
    const int cardWidth = (width - (perRow - 1) * gap) / perRow;

    size_t used = 0;
    bool more = false;
    for (int row = firstRow; row <= lastRow && !more; ++row) {
        for (int column = 0; column < perRow && row * perRow + column < count; ++column, ++used) {
            if (used == m_cards.size() && m_toMake == 0) {
                more = true;
                break;
            }
            if (used == m_cards.size()) {
                --m_toMake;
                m_cards.push_back(new JobCard(m_app, m_onEdit));
                m_cards.back()->setParent(m_content);
                m_shown.push_back(-1);
            }
            JobCard *card = m_cards[used];
            // Showing a job costs more than moving a card, and a resize or a scroll changes few of them.
            if (const int index = row * perRow + column; m_shown[used] != index) {
                card->show(m_jobs[size_t(index)]);
                m_shown[used] = index;
            }
            card->setGeometry(column * (cardWidth + gap), row * (height + gap), cardWidth, height);
            card->setVisible(true);
        }
    }
    for (size_t spare = used; spare < m_cards.size(); ++spare)
        m_cards[spare]->hide();
    if (more)
        queuePlace();
}

} // namespace tovra
