#include "Tovra/Diagram/ERDExport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace tovra::ERDExport {

namespace {

constexpr double maxSide = 16384;
constexpr double maxBytes = 256.0 * 1024 * 1024;

} // namespace

double scaleFor(QSizeF size)
{
    const double bySide = maxSide / std::max(size.width(), size.height());
    const double byBytes = std::sqrt(maxBytes / (4 * size.width() * size.height()));
    return std::min({2.0, bySide, byBytes});
}

Task write(const QObject *owner, ERDModel model, QHash<QString, QPointF> positions, const QString &path,
           std::function<void(Outcome<Written>)> done)
{
    const auto work = [=, model = std::move(model), theme = ERDStyle::current()] {
        ERDStyle style = theme;
        style.measure(model);
        const QHash<QString, QPointF> resolved = ERDDrawing::resolve(model, positions, style);
        const QSizeF size = ERDDrawing::imageSize(model, resolved, style);
        const double scale = scaleFor(size);
        const QSize pixels(int(size.width() * scale), int(size.height() * scale));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw Error("There isn't enough memory for an image of " + QString::number(image.width()) + " × "
                        + QString::number(image.height()) + " pixels.");
        image.setDevicePixelRatio(scale);
        {
            QPainter painter(&image);
            ERDDrawing::drawImage(painter, model, resolved, style);
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw Error(file.errorString());
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            throw Error(writer.errorString());
        if (!file.commit())
            throw Error(file.errorString());
        return Written{path, scale};
    };
    return runInBackground(owner, work, std::move(done));
}

} // namespace tovra::ERDExport
