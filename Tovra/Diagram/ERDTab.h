#pragma once

#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Schema/ERDModel.h"

#include <QWidget>

namespace tovra {

class AppModel;
class ERDCanvas;
class Label;
class Button;
class StateView;
class TextField;

/// The diagram of the current database's tables: a toolbar to focus, find, zoom, lay out and export, over the canvas,
/// which shows once its worker has built and laid out what it is given.
class ERDTab : public QWidget
{
    Q_OBJECT

public:
    ERDTab(AppModel &app, ConnectionSession &session);

    ERDCanvas *canvas() const { return m_canvas; }
    /// What is drawn: the tables of the current database without views and sequences, or the focused neighbourhood.
    ERDModel model() const;
    /// The positions that the current database's diagram keeps; the other cards are laid out where they are drawn.
    QHash<QString, QPointF> storedPositions() const;

    void setFocusTable(const std::optional<QString> &table);
    void find();
    void resetLayout();
    void exportImage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitSchemaName();
    void refresh();
    void showArranged();
    void ensureTables();
    void showZoom(double zoom);

    AppModel &m_app;
    ConnectionSession &m_session;
    std::optional<QString> m_focus;
    QString m_checkedSchema;
    Task m_export;

    Label *m_schema;
    Label *m_counts;
    Button *m_unfocus;
    TextField *m_search;
    Label *m_zoom;
    ERDCanvas *m_canvas;
    StateView *m_empty;
};

} // namespace tovra
