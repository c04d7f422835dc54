#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> paletteKeys(AppModel &app)
{
    const QString folder = beginScenario(app);
    QWidget *window = requiredMainWindow();
    emit AppEvents::shared().quickOpen();
    pause(0.8);
    QWidget *target = drive::topSheet();
    if (!target)
        target = QApplication::activeWindow() ? QApplication::activeWindow() : window;

    QString responder = "nil";
    if (QWidget *focus = target->focusWidget()) {
        QDebug(&responder).nospace().noquote() << focus;
        responder = "Optional(" + responder.mid(3) + ')';
    }
    QWidget *key = QApplication::activeWindow();
    log("key window: " + (key ? key->windowTitle() : QString("-")) + " sheet=" + flag(drive::topSheet())
        + " responder=" + responder);
    for (const QChar letter : QString("or"))
        queueKey(target, Qt::Key(letter.toUpper().unicode()), letter);
    pause(0.6);
    Snapshots::capture("1-typed", folder);
    queueKey(target, Qt::Key_Down);
    queueKey(target, Qt::Key_Down);
    pause(0.6);
    Snapshots::capture("2-down-down", folder);
    return 0;
}

} // namespace tovra::UITest
