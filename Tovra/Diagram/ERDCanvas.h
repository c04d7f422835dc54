#pragma once

#include "Tovra/Diagram/ERDDrawing.h"
#include "Tovra/Model/Task.h"

#include <QAbstractScrollArea>
#include <QTimer>
#include <QUuid>

#include <functional>

namespace tovra {

/// The drawing of a diagram: cards joined by curves, a card and its neighbours lit under the pointer, cards that
/// can be dragged, Ctrl+wheel and pinch to zoom, double-click to open, right-click for more. Main thread only.
/// The cards are measured and laid out on a worker: a new model, style or set of positions shows once `arranged`.
class ERDCanvas : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using TableAction = std::function<void(const QString &table)>;

    struct Actions
    {
        TableAction open;   ///< also a double-click
        TableAction design; ///< without one, the menu has no "Edit Structure"
        TableAction focus;  ///< without one, the menu has no "Focus on … and Related"
    };

    static constexpr double minZoom = 0.3;
    static constexpr double maxZoom = 2.0;

    explicit ERDCanvas(Actions actions);

    /// The model shown, which a later `setModel` replaces once it is arranged.
    const ERDModel &model() const { return *m_model; }
    /// Keeps the explicit positions of the tables it still has.
    void setModel(ERDModel model);
    /// The same, with the model built on the worker too.
    void setModel(std::function<ERDModel()> build);
    /// Whether a model, style or positions wait to be arranged.
    bool isArranging() const { return m_arranging.isRunning(); }
    /// Whether cards on screen are still to be drawn, which turns of their own do.
    bool isDrawingCards() const { return !m_undrawn.isEmpty(); }
    /// Where positions are kept: with none, they last as long as the canvas. `coversAll` says whether the model
    /// holds all tables of the database, so that a save may drop those that are gone.
    void setStorage(std::optional<std::pair<QUuid, QString>> storage, bool coversAll);
    /// Reads the stored positions again.
    void reloadPositions();
    /// Every card goes back to its automatic place.
    void forgetPositions();
    /// Search text; cards whose names hold it stand out.
    void setHighlight(const QString &text);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    const QHash<QString, QPointF> &positions() const { return m_resolved; }
    const std::optional<QString> &hovered() const { return m_hovered; }
    /// The card at a point of the viewport.
    std::optional<QString> tableAt(const QPoint &point) const;
    /// The middle of a card's header, in the viewport.
    QPoint cardPoint(const QString &table) const;
    /// In diagram units: what the card's texts need in the present fonts.
    double cardWidth(const QString &table) const;

signals:
    void zoomChanged(double zoom);
    /// What was asked for is measured, laid out and shown.
    void arranged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Drag
    {
        QString table;
        QPointF start;
        QPoint press;
        bool moving = false;
    };

    QPointF toDiagram(const QPoint &point) const;
    QPointF origin() const;
    bool isEmphasized(const TableInfo &table) const;
    struct Arrangement
    {
        std::shared_ptr<const ERDModel> model;
        /// The placed cards' new places, when new widths moved them.
        std::optional<QHash<QString, QPointF>> spread;
        QHash<QString, double> widths;
        QHash<QString, QPointF> positions;
        QSizeF content;
        QHash<QString, const TableInfo *> byName;   ///< into `model`
        std::vector<ERDDrawing::EdgeEnds> edgeEnds; ///< into `model`
        ERDDrawing::EdgeShapes edgeShapes;
    };

    void restyle();
    /// Measures (when asked) and lays out the latest model on a worker, then shows it.
    void resolve(bool measure = false);
    void install(Arrangement arrangement);
    void setHovered(const std::optional<QString> &table);
    /// The hovered table and those it shares an edge with.
    QSet<QString> relatedToHovered() const;
    /// Works out again where the edges of these tables run.
    void reshapeEdges(const QSet<const TableInfo *> &moved);
    void updateScrollBars();
    /// Finds again what each card covers, after the cards moved or changed size.
    void measureCards();
    void save();
    /// What the dragged card and its edges cover, in diagram units.
    QRectF draggedArea() const;
    /// The card as drawn at the current zoom, with room for its shadow around it.
    const QImage &cardImage(const TableInfo &table, bool emphasized);

    Actions m_actions;
    std::shared_ptr<const ERDModel> m_model = std::make_shared<const ERDModel>();
    std::shared_ptr<const ERDModel> m_wanted = m_model; ///< the latest model asked for
    std::function<ERDModel()> m_build; ///< what builds the latest model asked for, when it isn't built yet
    bool m_measureWanted = false;
    Task m_arranging;
    QHash<QString, QPointF> m_explicit;
    QHash<QString, QPointF> m_resolved;
    QHash<QString, const TableInfo *> m_byName;
    /// What each card covers, in the order of the model's tables, so that painting and finding a card under the
    /// pointer look up no names.
    std::vector<QRectF> m_cardAreas;
    std::vector<ERDDrawing::EdgeEnds> m_edgeEnds;
    ERDDrawing::EdgeShapes m_edgeShapes; ///< as the cards now stand
    QSizeF m_content;
    std::optional<std::pair<QUuid, QString>> m_storage;
    bool m_coversAll = true;
    QString m_highlight;
    double m_zoom = 1;
    std::optional<QString> m_hovered;
    QSet<QString> m_related;
    std::optional<Drag> m_drag;
    std::optional<double> m_pinchBase;
    ERDStyle m_style;
    QHash<std::pair<QString, bool>, QImage> m_cards;
    /// Cards on screen whose lit look isn't drawn yet, drawn while the canvas idles so that hovering is quick.
    QStringList m_unlit;
    QTimer m_warmUp;
    /// Cards on screen, by name and look, that the last paint had no picture of, and the turn that draws them.
    QList<std::pair<QString, bool>> m_undrawn;
    QTimer m_drawRest;
};

} // namespace tovra
