#pragma once

#include "Tovra/Diagram/ERDDrawing.h"
#include "Tovra/Model/Task.h"

namespace tovra {

/// The diagram as a PNG file. Main thread; the drawing and the writing happen on a thread of their own.
namespace ERDExport {

/// Two pixels a point, unless that would pass 16,384 pixels a side or 256 MB: then less.
double scaleFor(QSizeF size);

struct Written
{
    QString path;
    double scale;
};

/// Draws the model, its cards where `positions` puts them and the others where the automatic layout does, and writes
/// it to `path`, replacing what is there only once all is written. The cards are measured on the drawing's thread.
Task write(const QObject *owner, ERDModel model, QHash<QString, QPointF> positions, const QString &path,
           std::function<void(Outcome<Written>)> done);

} // namespace ERDExport

} // namespace tovra
