#pragma once

#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Schema/ERDModel.h"

#include <QWidget>

namespace tovra {

class ERDCanvas;
class Label;

/// One table and those its foreign keys join it to, in either direction, under a line that says how many. It
/// follows the catalog. Positions last only while it is shown.
class TableRelationsView : public QWidget
{
    Q_OBJECT

public:
    TableRelationsView(ConnectionSession &session, QString table);

    void setTable(const QString &table);
    ERDCanvas *canvas() const { return m_canvas; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    ConnectionSession &m_session;
    QString m_table;
    Label *m_summary;
    ERDCanvas *m_canvas;
};

} // namespace tovra
