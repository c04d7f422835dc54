#include "Tovra/Diagram/TableRelationsView.h"

#include "Tovra/Diagram/ERDCanvas.h"
#include "Tovra/Kit/Kit.h"

namespace tovra {

TableRelationsView::TableRelationsView(ConnectionSession &session, QString table)
    : m_session(session), m_table(std::move(table)),
      m_summary(named(new Label({}, TextStyle::caption, Palette::secondary), "relationsSummary")),
      m_canvas(new ERDCanvas({
          .open = [this](const QString &name) { m_session.open(WorkspaceTab::table(m_session.schema(), name), true); },
          .design =
              [this](const QString &name) { m_session.open(WorkspaceTab::design(m_session.schema(), name), true); },
      }))
{
    setObjectName("relations");
    auto *full = (new Button("Full Diagram", Button::Role::plain, "arrow.up.left.and.arrow.down.right"))
                     ->small()
                     ->onClick([this] { m_session.open({WorkspaceTab::Kind::erd}, true); });
    Column{
        Row{grow(m_summary), full}.margins(12, 6).widget(),
        new Hairline,
        grow(m_canvas),
    }
        .spacing(0)
        .attachTo(this);
    connect(&session, &ConnectionSession::catalogChanged, this, &TableRelationsView::refresh);
    refresh();
}

void TableRelationsView::setTable(const QString &table)
{
    m_table = table;
    refresh();
}

void TableRelationsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_canvas->forgetPositions();
}

void TableRelationsView::refresh()
{
    std::vector<TableInfo> tables;
    std::ranges::copy_if(m_session.catalog().tables(m_session.schema()), std::back_inserter(tables),
                         &TableInfo::isBaseTable);
    const ERDModel model = ERDModel(std::move(tables)).neighborhood(m_table);
    const auto others = qsizetype(model.tables.size()) - 1;
    m_summary->setText(model.edges.empty() ? QString("No relationships yet — add a foreign key to link this table.")
                                           : m_table + " and the " + QString::number(others) + " table"
                                                 + (model.tables.size() == 2 ? "" : "s") + " it's connected to");
    m_canvas->setHighlight(m_table);
    m_canvas->setModel(model);
}

} // namespace tovra
