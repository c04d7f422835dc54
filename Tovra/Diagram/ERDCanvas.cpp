#include "Tovra/Diagram/ERDCanvas.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ERDPositions.h"
#include "TovraCore/Schema/ERDLayout.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QToolTip>

namespace tovra {

namespace {

constexpr int margin = 24;
/// Around a cached card, for its shadow.
constexpr double cardBleed = 10;
/// How long a turn may spend drawing the cards on screen that have no picture yet.
constexpr qint64 drawingBudget = 8;

} // namespace

ERDCanvas::ERDCanvas(Actions actions) : m_actions(std::move(actions)), m_style(ERDStyle::current())
{
    setObjectName("erdCanvas");
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_warmUp.setSingleShot(true);
    connect(&m_warmUp, &QTimer::timeout, this, [this] {
        for (int drawn = 0; drawn < 6 && !m_unlit.isEmpty(); ++drawn) {
            if (const TableInfo *table = m_byName.value(m_unlit.takeLast()))
                cardImage(*table, true);
        }
        if (!m_unlit.isEmpty())
            m_warmUp.start();
    });
    m_drawRest.setSingleShot(true);
    connect(&m_drawRest, &QTimer::timeout, this, [this] {
        // At least one, however long it takes. A paint since may have found none left.
        QElapsedTimer drawing;
        drawing.start();
        bool drew = false;
        // Only the cards drawn now look different, so only where they stand is painted again.
        QRegion drawn;
        while (!m_undrawn.isEmpty() && (!drew || drawing.elapsed() < drawingBudget)) {
            const auto [name, emphasized] = m_undrawn.takeFirst();
            if (const TableInfo *table = m_byName.value(name)) {
                cardImage(*table, emphasized);
                const QRectF area = m_cardAreas[size_t(table - m_model->tables.data())].adjusted(
                    -cardBleed, -cardBleed, cardBleed, cardBleed + 2);
                drawn += QRectF(origin() + area.topLeft() * m_zoom, area.size() * m_zoom).toAlignedRect();
            }
            drew = true;
        }
        viewport()->update(drawn);
    });
    Theme::follow(this, [this] { restyle(); });
}

void ERDCanvas::setModel(ERDModel model)
{
    m_build = {};
    m_wanted = std::make_shared<const ERDModel>(std::move(model));
    resolve(true);
}

void ERDCanvas::setModel(std::function<ERDModel()> build)
{
    m_build = std::move(build);
    resolve(true);
}

void ERDCanvas::setStorage(std::optional<std::pair<QUuid, QString>> storage, bool coversAll)
{
    m_coversAll = coversAll;
    if (m_storage == storage)
        return;
    m_storage = std::move(storage);
    reloadPositions();
}

void ERDCanvas::reloadPositions()
{
    m_explicit = m_storage ? ERDPositions::load(m_storage->first, m_storage->second) : QHash<QString, QPointF>();
    resolve();
}

void ERDCanvas::forgetPositions()
{
    m_explicit.clear();
    resolve();
}

void ERDCanvas::setHighlight(const QString &text)
{
    if (assign(m_highlight, text))
        viewport()->update();
}

void ERDCanvas::setZoom(double zoom)
{
    zoom = std::clamp(zoom, minZoom, maxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_cards.clear();
    updateScrollBars();
    viewport()->update();
    emit zoomChanged(m_zoom);
}

namespace {

/// Other widths move the automatic places. Placed cards keep their order and their rows, spread or drawn in along
/// the x axis by the most that any card grew or shrank, so that cards which stood apart still do. Nothing when no
/// card was placed, none was measured before, or none changed.
std::optional<QHash<QString, QPointF>> spreadPlaced(const ERDModel &model, QHash<QString, QPointF> placed,
                                                    const QHash<QString, double> &widthsBefore, const ERDStyle &style)
{
    if (widthsBefore.isEmpty() || placed.isEmpty())
        return std::nullopt;
    double most = 0;
    for (const TableInfo &table : model.tables) {
        if (const auto before = widthsBefore.find(table.name); before != widthsBefore.end() && *before > 0)
            most = std::max(most, style.width(table) / *before);
    }
    if (most <= 0 || most == 1)
        return std::nullopt;
    for (QPointF &position : placed)
        position.setX(position.x() * most);
    return placed;
}

/// Lets go of a model, freeing it on the freeing thread when this was the last hold: thousands of tables take longer to
/// free than the window may wait.
void release(std::shared_ptr<const ERDModel> model)
{
    if (model.use_count() == 1)
        freeInBackground([model = std::move(model)]() mutable { model.reset(); });
}

} // namespace

void ERDCanvas::restyle()
{
    const QHash<QString, double> widths = std::exchange(m_style, ERDStyle::current()).widths;
    // Until the new fonts are measured, the cards keep their widths.
    m_style.widths = widths;
    m_cards.clear();
    viewport()->update();
    resolve(true);
}

void ERDCanvas::resolve(bool measure)
{
    m_measureWanted |= measure;
    // Assigning drops the answer of an arrangement that this one overtakes.
    m_arranging = runInBackground(
        this,
        [model = m_wanted, build = m_build, style = m_style, explicitPositions = m_explicit,
         measure = m_measureWanted](const TaskContext &task) mutable {
            if (build)
                model = std::make_shared<const ERDModel>(build());
            // An arrangement that a newer one overtook would be freed on the main thread.
            if (task.stopToken().stop_requested())
                return Arrangement{};
            std::optional<QHash<QString, QPointF>> spread;
            if (measure) {
                const QHash<QString, double> before = style.widths;
                style.measure(*model);
                spread = spreadPlaced(*model, explicitPositions, before, style);
                if (spread)
                    explicitPositions = *spread;
            }
            Arrangement arrangement{.model = model,
                                    .spread = std::move(spread),
                                    .widths = style.widths,
                                    .positions = ERDDrawing::resolve(*model, explicitPositions, style),
                                    .edgeEnds = ERDDrawing::edgeEnds(*model)};
            arrangement.content = ERDDrawing::contentSize(*model, arrangement.positions, style);
            arrangement.edgeShapes = ERDDrawing::edgeShapes(arrangement.edgeEnds, arrangement.positions, style);
            for (const TableInfo &table : model->tables)
                arrangement.byName.insert(table.name, &table);
            return arrangement;
        },
        [this](Outcome<Arrangement> arrangement) {
            if (arrangement && arrangement->model)
                install(std::move(*arrangement));
        });
}

void ERDCanvas::install(Arrangement arrangement)
{
    m_measureWanted = false;
    m_build = {};
    m_wanted = arrangement.model;
    if (arrangement.model != m_model) {
        release(std::exchange(m_model, std::move(arrangement.model)));
        m_cards.clear();
        m_unlit.clear();
        m_byName = std::move(arrangement.byName);
        m_edgeEnds = std::move(arrangement.edgeEnds);
        if (m_hovered && !m_byName.contains(*m_hovered))
            m_hovered.reset();
        m_related = relatedToHovered();
        m_drag.reset();
    }
    if (arrangement.widths != m_style.widths) {
        m_style.widths = std::move(arrangement.widths);
        m_cards.clear();
    }
    if (arrangement.spread) {
        for (auto place = arrangement.spread->cbegin(); place != arrangement.spread->cend(); ++place) {
            if (const auto placed = m_explicit.find(place.key()); placed != m_explicit.end())
                *placed = place.value();
        }
    }
    m_resolved = std::move(arrangement.positions);
    m_edgeShapes = std::move(arrangement.edgeShapes);
    // A card dragged meanwhile stays where it was put.
    QSet<const TableInfo *> moved;
    for (auto place = m_explicit.cbegin(); place != m_explicit.cend(); ++place) {
        if (const auto shown = m_resolved.find(place.key()); shown != m_resolved.end() && *shown != place.value()) {
            *shown = place.value();
            moved << m_byName.value(place.key());
        }
    }
    reshapeEdges(moved);
    measureCards();
    if (arrangement.spread)
        save();
    m_content = arrangement.content;
    updateScrollBars();
    viewport()->update();
    emit arranged();
}

void ERDCanvas::updateScrollBars()
{
    const QSize full = (m_content * m_zoom).toSize() + QSize(2 * margin, 2 * margin);
    const QSize shown = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, full.width() - shown.width()));
    horizontalScrollBar()->setPageStep(shown.width());
    verticalScrollBar()->setRange(0, std::max(0, full.height() - shown.height()));
    verticalScrollBar()->setPageStep(shown.height());
}

QPointF ERDCanvas::origin() const
{
    return QPointF(margin - horizontalScrollBar()->value(), margin - verticalScrollBar()->value());
}

QPointF ERDCanvas::toDiagram(const QPoint &point) const
{
    return (QPointF(point) - origin()) / m_zoom;
}

void ERDCanvas::measureCards()
{
    m_cardAreas.clear();
    m_cardAreas.reserve(m_model->tables.size());
    for (const TableInfo &table : m_model->tables)
        m_cardAreas.emplace_back(m_resolved.value(table.name),
                                 QSizeF(m_style.width(table), ERDDrawing::cardHeight(table)));
}

std::optional<QString> ERDCanvas::tableAt(const QPoint &point) const
{
    const QPointF at = toDiagram(point);
    // A later card lies over an earlier one.
    for (size_t index = m_cardAreas.size(); index-- > 0;) {
        if (m_cardAreas[index].contains(at))
            return m_model->tables[index].name;
    }
    return std::nullopt;
}

double ERDCanvas::cardWidth(const QString &table) const
{
    const TableInfo *info = m_byName.value(table);
    return info ? m_style.width(*info) : ERDLayout::cardWidth;
}

QPoint ERDCanvas::cardPoint(const QString &table) const
{
    const QPointF topLeft = m_resolved.value(table) + QPointF(cardWidth(table) / 2, ERDLayout::headerHeight / 2);
    return (origin() + topLeft * m_zoom).toPoint();
}

bool ERDCanvas::isEmphasized(const TableInfo &table) const
{
    return m_related.contains(table.name)
           || (!m_highlight.isEmpty() && table.name.contains(m_highlight, Qt::CaseInsensitive));
}

void ERDCanvas::paintEvent(QPaintEvent *event)
{
    m_unlit.clear();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_style.base);
    painter.translate(origin());
    painter.scale(m_zoom, m_zoom);
    const QRectF visible = painter.transform().inverted().mapRect(QRectF(event->rect()));
    ERDDrawing::drawEdges(painter, m_edgeShapes, m_hovered ? m_byName.value(*m_hovered) : nullptr, m_style, visible);
    const QRectF reach = visible.adjusted(-cardBleed, -cardBleed, cardBleed, cardBleed + 2);
    // A screen can hold hundreds of cards that are yet to be drawn, at first or at another zoom: a paint shows their
    // faces, or the card in its other look, and turns of their own draw them a share of a frame at a time.
    m_undrawn.clear();
    for (size_t index = 0; index < m_cardAreas.size(); ++index) {
        if (!reach.intersects(m_cardAreas[index]))
            continue;
        const TableInfo &table = m_model->tables[index];
        const QPointF topLeft = m_cardAreas[index].topLeft();
        const bool emphasized = isEmphasized(table);
        painter.setOpacity(m_hovered && !m_related.contains(table.name) ? 0.35 : 1);
        auto image = m_cards.constFind({table.name, emphasized});
        if (image == m_cards.cend()) {
            m_undrawn.push_back({table.name, emphasized});
            image = m_cards.constFind({table.name, !emphasized});
        }
        if (!emphasized && !m_cards.contains({table.name, true}))
            m_unlit << table.name;
        if (image != m_cards.cend())
            painter.drawImage(QRectF(topLeft - QPointF(cardBleed, cardBleed), image->deviceIndependentSize()), *image);
        else
            ERDDrawing::drawCardFace(painter, table, topLeft, m_style);
    }
    if (!m_undrawn.isEmpty())
        m_drawRest.start();
    else if (!m_unlit.isEmpty())
        m_warmUp.start();
}

const QImage &ERDCanvas::cardImage(const TableInfo &table, bool emphasized)
{
    QImage &image = m_cards[{table.name, emphasized}];
    if (image.isNull()) {
        const double scale = m_zoom * devicePixelRatioF();
        const QSizeF size(m_style.width(table) + 2 * cardBleed, ERDDrawing::cardHeight(table) + 2 * cardBleed + 2);
        image = QImage((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ERDDrawing::drawCard(painter, table, {cardBleed, cardBleed}, emphasized, false, m_style);
    }
    return image;
}

void ERDCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ERDCanvas::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ERDCanvas::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        restyle();
}

void ERDCanvas::setHovered(const std::optional<QString> &table)
{
    if (m_hovered == table)
        return;
    m_hovered = table;
    m_related = relatedToHovered();
    viewport()->update();
}

void ERDCanvas::reshapeEdges(const QSet<const TableInfo *> &moved)
{
    if (moved.isEmpty())
        return;
    m_edgeShapes.resize(m_edgeEnds.size());
    for (size_t index = 0; index < m_edgeEnds.size(); ++index) {
        const ERDDrawing::EdgeEnds &ends = m_edgeEnds[index];
        if (moved.contains(ends.source) || moved.contains(ends.target))
            m_edgeShapes[index] = ERDDrawing::geometry(ends, m_resolved, m_style);
    }
}

QSet<QString> ERDCanvas::relatedToHovered() const
{
    if (!m_hovered)
        return {};
    // The ends found for the model tell of each edge by pointer, which thousands of edges take no time to compare.
    QSet<QString> related{*m_hovered};
    const TableInfo *hovered = m_byName.value(*m_hovered);
    for (const ERDDrawing::EdgeEnds &ends : m_edgeEnds) {
        if (hovered && ends.source == hovered && ends.target)
            related << ends.target->name;
        else if (hovered && ends.target == hovered && ends.source)
            related << ends.source->name;
    }
    return related;
}

bool ERDCanvas::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        if (!m_drag)
            setHovered(std::nullopt);
        break;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (tableAt(help->pos()))
            QToolTip::showText(help->globalPos(),
                               nativeText("Double-click to open · drag to move · right-click for "
                                          "more"),
                               viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::NativeGesture: {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            m_pinchBase = m_zoom;
        else if (gesture->gestureType() == Qt::EndNativeGesture)
            m_pinchBase.reset();
        else if (gesture->gestureType() == Qt::ZoomNativeGesture)
            setZoom(m_zoom * (1 + gesture->value()));
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ERDCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    if (const auto table = tableAt(event->pos()))
        m_drag = Drag{*table, m_resolved.value(*table), event->pos()};
}

void ERDCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        setHovered(tableAt(event->pos()));
        return;
    }
    const QPoint moved = event->pos() - m_drag->press;
    if (!m_drag->moving && std::hypot(moved.x(), moved.y()) < 3)
        return;
    if (!m_drag->moving) {
        m_drag->moving = true;
        // Every card shown keeps its place from now on; those of tables out of view stay as they were.
        m_explicit.insert(m_resolved);
    }
    const QPointF position(std::max(0.0, m_drag->start.x() + moved.x() / m_zoom),
                           std::max(0.0, m_drag->start.y() + moved.y() / m_zoom));
    // Only the card and its edges change: what they covered before and after is drawn again.
    QRectF dirty = draggedArea();
    m_explicit.insert(m_drag->table, position);
    m_resolved.insert(m_drag->table, position);
    const TableInfo *dragged = m_byName.value(m_drag->table);
    reshapeEdges({dragged});
    if (dragged)
        m_cardAreas[size_t(dragged - m_model->tables.data())].moveTopLeft(position);
    dirty |= draggedArea();
    const QSizeF content = ERDDrawing::contentSize(*m_model, m_resolved, m_style);
    if (content != m_content) {
        m_content = content;
        updateScrollBars();
    }
    const QRectF shown = QRectF(origin() + dirty.topLeft() * m_zoom, dirty.size() * m_zoom);
    viewport()->update(shown.toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRectF ERDCanvas::draggedArea() const
{
    const TableInfo *table = m_byName.value(m_drag->table);
    if (!table)
        return {};
    const QPointF topLeft = m_resolved.value(table->name);
    QRectF area(topLeft - QPointF(cardBleed, cardBleed),
                QSizeF(m_style.width(*table) + 2 * cardBleed, ERDDrawing::cardHeight(*table) + 2 * cardBleed + 2));
    for (size_t index = 0; index < m_edgeEnds.size() && index < m_edgeShapes.size(); ++index) {
        const ERDDrawing::EdgeEnds &ends = m_edgeEnds[index];
        if ((ends.source == table || ends.target == table) && m_edgeShapes[index])
            area |= m_edgeShapes[index]->bounds();
    }
    return area;
}

void ERDCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_drag)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const bool moved = m_drag->moving;
    m_drag.reset();
    if (moved)
        save();
    setHovered(tableAt(event->pos()));
}

void ERDCanvas::save()
{
    if (m_storage)
        ERDPositions::save(m_storage->first, m_storage->second, m_resolved, m_coversAll);
}

void ERDCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_drag.reset();
    if (const auto table = tableAt(event->pos()); table && m_actions.open)
        m_actions.open(*table);
}

void ERDCanvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return QAbstractScrollArea::wheelEvent(event);
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        setZoom(m_zoom * std::pow(1.1, steps));
    event->accept();
}

void ERDCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    const auto table = tableAt(event->pos());
    if (!table)
        return;
    Menu::popUp(this, event->globalPos(), [this, name = *table](Menu &menu) {
        menu.add(
            "Open Data", [this, name] { m_actions.open(name); }, "tablecells");
        if (m_actions.design)
            menu.add(
                "Edit Structure", [this, name] { m_actions.design(name); }, "tablecells.badge.ellipsis");
        if (m_actions.focus)
            menu.add(
                "Focus on " + name + " and Related", [this, name] { m_actions.focus(name); },
                "point.3.connected.trianglepath.dotted");
    });
}

} // namespace tovra
