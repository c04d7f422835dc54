#include "Tovra/Table/TableFooter.h"

#include "Tovra/DataGrid/PendingChangesBar.h"
#include "Tovra/DataGrid/ResultNote.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

QString positionText(const TableState &state)
{
    if (!state.isLoaded())
        return {};
    const qint64 count = state.rows().result.rowCount();
    if (count == 0)
        return "No rows";
    const qint64 offset = state.shownQuery()->page * state.shownQuery()->pageSize;
    const QString range = QString::number(offset + 1) + "–" + QString::number(offset + count);
    return state.total() ? range + " of " + grouped(*state.total()) : range;
}

/// The mode switch beside the row's tools, or above them when the two don't fit side by side.
class ModeBar : public QWidget
{
public:
    ModeBar(QWidget *mode, QWidget *tools) : m_mode(mode), m_tools(tools)
    {
        Row{m_mode, grow(m_tools, 1000), stretch}.spacing(8).attachTo(this);
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
        Theme::follow(this, [this] { arrange(width()); });
    }

    QSize minimumSizeHint() const override
    {
        const int toolsWidth = m_tools->isVisible() ? m_tools->minimumSizeHint().width() : 0;
        return {std::max(m_mode->sizeHint().width(), toolsWidth), Metrics::controlHeight()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(width());
    }

private:
    void arrange(int width)
    {
        const int sideBySide = m_mode->sizeHint().width() + 8 + m_tools->minimumSizeHint().width();
        const bool stacked = m_tools->isVisible() && width < sideBySide;
        auto *box = static_cast<QBoxLayout *>(layout());
        box->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        box->setAlignment(m_mode, stacked ? Qt::AlignLeft : Qt::Alignment());
        setFixedHeight(stacked ? 2 * Metrics::controlHeight() + 4 : Metrics::controlHeight());
    }

    QWidget *m_mode;
    QWidget *m_tools;
};

} // namespace

TableFooter::TableFooter(TableState &state)
    : Surface(Level::panel), m_state(state), m_error(named(new Banner, "error")), m_add(iconButton("plus", "Add row")),
      m_delete(iconButton("minus", "Delete selected rows (⌫)")), m_note(new ResultNote), m_hint(new Hint),
      m_pending(new PendingChangesBar(&state)),
      m_position(named((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding(), "position")),
      m_previous(iconButton("chevron.left", "Previous page")), m_next(iconButton("chevron.right", "Next page")),
      m_mode(named(new SegmentedControl({"Data", "Structure"}), "mode"))
{
    m_add->small()->onClick([this] {
        m_state.addRow();
        emit rowAdded();
    });
    m_pager =
        Row{
            gap(12),
            m_position,
            gap(4),
            m_previous->small()->onClick([this] { m_state.turnPage(-1); }),
            m_next->small()->onClick([this] { m_state.turnPage(1); }),
        }
            .spacing(2)
            .widget();
    auto *tools =
        Row{
            m_add,
            m_delete->small()->onClick([this] { m_state.deleteRows(m_state.selection()); }),
            iconButton("arrow.clockwise", "Reload (⌘R)")->small()->onClick([this] { m_state.load(); }),
            iconButton("square.and.arrow.up", "Export table…")->small()->onClick([this] { emit exportRequested(); }),
            gap(8),
            m_note,
            gap(8),
            grow(m_hint),
            m_pending,
            m_pager,
        }
            .spacing(2)
            .widget();
    m_tools = tools;
    m_mode->onPick([this](int mode) { m_state.setShowsStructure(mode == 1); });
    auto *bar = new ModeBar(m_mode, tools);
    Column{m_error, bar}.spacing(4).margins(8, 3).attachTo(named(this, "footer"));

    connect(&state, &TableState::modeChanged, this, &TableFooter::refresh);
    connect(&state, &ResultState::changed, this, &TableFooter::refresh);
    refresh();
}

void TableFooter::refresh()
{
    constexpr qsizetype longestError = 400;
    const bool hasChanges = m_state.edits().hasChanges();
    m_mode->setCurrentIndex(m_state.showsStructure() ? 1 : 0);
    m_tools->setVisible(!m_state.showsStructure());
    // Before there is a page, the error stands in its place.
    m_error->setText(m_state.isLoaded() && !m_state.showsStructure() ? shortened(m_state.error(), longestError)
                                                                     : QString());
    m_add->setEnabled(m_state.canEdit());
    m_delete->setEnabled(m_state.canEdit() && !m_state.selection().empty());
    m_note->setNote(m_state.note());
    m_hint->setText(m_state.isEditable() && !hasChanges ? "Double-click a cell to edit · ⌫ deletes · ⌘S commits" : "");

    m_pager->setVisible(!hasChanges);
    m_position->setText(positionText(m_state));
    m_previous->setEnabled(m_state.query().page > 0);
    m_next->setEnabled(m_state.rows().result.rowCount() >= m_state.query().pageSize);
}

} // namespace tovra
