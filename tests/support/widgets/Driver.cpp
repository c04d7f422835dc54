#include "tests/support/widgets/Driver.h"

#include "TovraCore/Platform/Files.h"

#include <QScreen>
#include <QTest>

namespace tovra::test {

testing::AssertionResult shows(const QWidget *root, const QString &text)
{
    const QPointer<const QWidget> alive = root;
    if (alive && eventually([&] { return alive && visibleText(alive).contains(text); }))
        return testing::AssertionSuccess();
    if (!alive)
        return testing::AssertionFailure() << "it is gone";
    return testing::AssertionFailure() << "it shows:\n" << visibleText(alive).toStdString();
}

QPointer<Sheet> awaitSheet()
{
    if (eventually(topSheet))
        return topSheet();
    throw Error("There is no sheet.");
}

void closeConnectionManager()
{
    settle();
    if (Sheet *sheet = topSheet(); sheet && sheet->objectName() == "connectionManager")
        sheet->reject();
    settle();
}

testing::AssertionResult paintedWithin(const Repaints &repaints, const QRegion &allowed)
{
    const QRect beyond = (repaints.painted - allowed).boundingRect();
    if (beyond.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it painted (" << beyond.x() << ", " << beyond.y() << ") " << beyond.width()
                                       << "x" << beyond.height();
}

testing::AssertionResult showsAsDrawnAfresh(QWidget *window)
{
    settle();
    const auto pixels = [](const QPixmap &picture) { return picture.toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage shown = pixels(window->screen()->grabWindow(window->winId()));
    const QImage afresh = pixels(window->grab());
    if (shown == afresh)
        return testing::AssertionSuccess();
    QRect differs;
    for (int y = 0; y < std::min(shown.height(), afresh.height()); ++y) {
        for (int x = 0; x < std::min(shown.width(), afresh.width()); ++x) {
            if (shown.pixel(x, y) != afresh.pixel(x, y))
                differs |= QRect(x, y, 1, 1);
        }
    }
    return testing::AssertionFailure() << "the screen differs from a fresh drawing within (" << differs.x() << ", "
                                       << differs.y() << ") " << differs.width() << "x" << differs.height();
}

QStringList buttonsUnderToast(const QWidget *root)
{
    settle();
    const ToastView *toast = findVisible<ToastView>(root->window());
    if (!toast)
        return {"no toast"};
    const QRect covered = QRect(toast->mapTo(root->window(), QPoint()), toast->size()).adjusted(12, 12, -12, -12);
    QStringList under;
    for (const QAbstractButton *control : root->findChildren<QAbstractButton *>()) {
        if (control->isVisible() && !control->visibleRegion().isEmpty()
            && covered.intersects(QRect(control->mapTo(root->window(), QPoint()), control->size())))
            under << QString(control->metaObject()->className()) + ' ' + control->objectName() + ' '
                         + control->accessibleName() + ' ' + control->text();
    }
    return under;
}

void snapshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TOVRA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);

    QWidget *root = widget->window();
    while (root->parentWidget())
        root = root->parentWidget()->window();
    const AppAppearance before = Palette::mode();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::black}) {
        Palette::setMode(appearance);
        QTest::qWait(120);
        QPixmap picture = root->grab();
        QPainter painter(&picture);
        for (QWidget *window : drive::windowsInOrder()) {
            if (window != root && window->parentWidget())
                painter.drawPixmap(window->geometry().topLeft() - root->geometry().topLeft(), window->grab());
        }
        painter.end();
        picture.save(folder + '/' + name + '-' + rawValue(appearance) + ".png");
    }
    Palette::setMode(before);

    // Beside the pictures, what they show cut, for looking at many at once.
    QStringList cut;
    for (QWidget *window : drive::windowsInOrder())
        cut << cutLabels(window);
    if (!cut.isEmpty())
        Files::writeAtomically(folder + '/' + name + "-cut.txt", cut.join('\n').toUtf8());
}

} // namespace tovra::test
