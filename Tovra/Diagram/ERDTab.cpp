#include "Tovra/Diagram/ERDTab.h"

#include "Tovra/Diagram/ERDCanvas.h"
#include "Tovra/Diagram/ERDExport.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ERDPositions.h"
#include "TovraCore/Base/Text.h"

#include <QFileInfo>

namespace tovra {

namespace {

std::vector<TableInfo> baseTables(const SchemaCatalog &catalog, const QString &schema)
{
    std::vector<TableInfo> tables;
    std::ranges::copy_if(catalog.tables(schema), std::back_inserter(tables), &TableInfo::isBaseTable);
    return tables;
}

ERDModel shownModel(std::vector<TableInfo> tables, const std::optional<QString> &focus)
{
    ERDModel all(std::move(tables));
    return focus ? all.neighborhood(*focus) : all;
}

} // namespace

ERDTab::ERDTab(AppModel &app, ConnectionSession &session)
    : m_app(app), m_session(session), m_schema((new Label({}, TextStyle::headline))->eliding()),
      m_counts(named((new Label({}, TextStyle::caption, Palette::secondary))->eliding(), "counts")),
      m_unfocus(named(new Button({}, Button::Role::plain, "xmark.circle.fill"), "unfocus")),
      m_search(named(new TextField("Find table"), "findTable")),
      m_zoom(named(new Label({}, TextStyle::caption, Palette::secondary), "zoom")),
      m_canvas(new ERDCanvas({
          .open =
              [this](const QString &table) { m_session.open(WorkspaceTab::table(m_session.schema(), table), true); },
          .design =
              [this](const QString &table) { m_session.open(WorkspaceTab::design(m_session.schema(), table), true); },
          .focus = [this](const QString &table) { setFocusTable(table); },
      })),
      m_empty(new StateView)
{
    setObjectName("erdTab");
    m_unfocus->small()->eliding()->onClick([this] { setFocusTable(std::nullopt); });
    withWidth(m_search, 180, 80); // a narrow window takes from the field before any button
    connect(m_search, &QLineEdit::returnPressed, this, &ERDTab::find);
    connect(m_search, &QLineEdit::textChanged, m_canvas, &ERDCanvas::setHighlight);
    withWidth(m_zoom, 38)->setAlignment(Qt::AlignCenter);
    connect(m_canvas, &ERDCanvas::zoomChanged, this, &ERDTab::showZoom);
    connect(m_canvas, &ERDCanvas::arranged, this, &ERDTab::showArranged);
    showZoom(m_canvas->zoom());
    Theme::follow(m_schema, [this] { fitSchemaName(); });

    auto *toolbar =
        Row{
            new SymbolView("point.3.connected.trianglepath.dotted", Palette::accent),
            m_schema,
            m_counts,
            m_unfocus,
            stretch,
            grow(m_search, 100),
            iconButton("minus.magnifyingglass", "Zoom out")->small()->onClick([this] {
                m_canvas->setZoom(std::max(m_canvas->zoom() - 0.15, ERDCanvas::minZoom));
            }),
            m_zoom,
            iconButton("plus.magnifyingglass", "Zoom in")->small()->onClick([this] {
                m_canvas->setZoom(std::min(m_canvas->zoom() + 0.15, ERDCanvas::maxZoom));
            }),
            (new Button("Auto Layout", Button::Role::plain, "wand.and.stars"))
                ->small()
                ->tip("Re-arrange tables automatically")
                ->onClick([this] { resetLayout(); }),
            (new Button("Export", Button::Role::plain, "square.and.arrow.up"))
                ->small()
                ->tip("Save the diagram as PNG")
                ->onClick([this] { exportImage(); }),
        }
            .spacing(10)
            .margins(12, 8)
            .on(Surface::Level::panel);
    Column{toolbar, new Hairline, grow(m_canvas), grow(m_empty)}.spacing(0).attachTo(this);
    setFocusProxy(m_search);

    connect(&session, &ConnectionSession::catalogChanged, this, &ERDTab::refresh);
    connect(&session, &ConnectionSession::schemaChanged, this, [this] {
        m_canvas->setStorage(std::pair(m_session.profile().id, m_session.schema()), !m_focus);
        m_canvas->reloadPositions();
        ensureTables();
    });
    refresh();
}

ERDModel ERDTab::model() const
{
    return shownModel(baseTables(m_session.catalog(), m_session.schema()), m_focus);
}

QHash<QString, QPointF> ERDTab::storedPositions() const
{
    return ERDPositions::load(m_session.profile().id, m_session.schema());
}

void ERDTab::refresh()
{
    // Showing the tab refreshes it.
    if (!isVisible())
        return;
    m_schema->setText(m_session.schema());
    fitSchemaName();
    m_unfocus->setTitle(m_focus ? "Focused on " + *m_focus + " — show all" : QString());
    m_unfocus->setVisible(m_focus.has_value());
    m_canvas->setStorage(std::pair(m_session.profile().id, m_session.schema()), !m_focus);
    // Building, measuring and laying out thousands of cards would hold the window up.
    // The copy of the catalog shares its tables, so the canvas copies this as often as it likes.
    m_canvas->setModel([catalog = m_session.catalog(), schema = m_session.schema(), focus = m_focus] {
        return shownModel(baseTables(catalog, schema), focus);
    });
    if (m_canvas->model().tables.empty()) {
        m_canvas->hide();
        m_empty->showLoading("Drawing the diagram…");
        m_empty->show();
    }
}

void ERDTab::showArranged()
{
    const ERDModel &shown = m_canvas->model();
    m_counts->setText(counted(qint64(shown.tables.size()), "table") + " · "
                      + counted(qint64(shown.edges.size()), "relationship"));
    if (shown.tables.empty())
        m_empty->showEmpty("tablecells", "No tables", "Create tables to see their relationships here.");
    m_canvas->setVisible(!shown.tables.empty());
    m_empty->setVisible(shown.tables.empty());
}

void ERDTab::fitSchemaName()
{
    // The name gives way only after the focused table's button, and only a long one.
    m_schema->setMinimumWidth(std::min(m_schema->sizeHint().width(), scaled(140)));
}

void ERDTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) // the window came back, not the tab
        return;
    // Coming back to the diagram shows all of it, at full size, with the places as stored.
    m_focus.reset();
    m_search->clear();
    m_canvas->setZoom(1);
    refresh();
    m_canvas->reloadPositions();
    ensureTables();
}

void ERDTab::ensureTables()
{
    if (m_session.schema().isEmpty() || !m_session.catalog().tables(m_session.schema()).empty())
        return;
    if (assign(m_checkedSchema, m_session.schema()))
        m_session.refreshCatalog(this);
}

void ERDTab::showZoom(double zoom)
{
    m_zoom->setText(QString::number(int(zoom * 100)) + '%');
}

void ERDTab::setFocusTable(const std::optional<QString> &table)
{
    m_focus = table;
    refresh();
}

void ERDTab::find()
{
    const QString text = m_search->text();
    if (text.isEmpty())
        return;
    for (const TableInfo &table : m_canvas->model().tables) {
        if (table.name.contains(text, Qt::CaseInsensitive))
            return setFocusTable(table.name);
    }
}

void ERDTab::resetLayout()
{
    ERDPositions::remove(m_session.profile().id, m_session.schema());
    m_canvas->forgetPositions();
}

void ERDTab::exportImage()
{
    const ERDModel shown = m_canvas->model();
    const QHash<QString, QPointF> positions = storedPositions();
    FileChooser::saveFile(this, {"Export Diagram", "PNG images (*.png)", m_session.schema() + "-erd.png"},
                          [this, shown, positions](const QString &path) {
                              m_export = ERDExport::write(this, shown, positions, path, [this](auto written) {
                                  if (!written) {
                                      m_app.showError("Couldn't export the diagram: " + written.error());
                                      return;
                                  }
                                  const QString name = QFileInfo(written->path).fileName();
                                  m_app.show(written->scale < 2 ? "Saved " + name + " at a smaller scale, to fit"
                                                                : "Saved " + name);
                              });
                          });
}

} // namespace tovra
