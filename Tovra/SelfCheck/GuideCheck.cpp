#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> guide(AppModel &)
{
    const QString folder = outputFolder();
    pause(1.5);
    const QString page =
        qEnvironmentVariableIsSet("TOVRA_UITEST_PAGE") ? qEnvironmentVariable("TOVRA_UITEST_PAGE") : QString("tour");
    emit AppEvents::shared().openGuide(page);
    awaitState([] { return windowNamed("Tovra Guide") != nullptr; });
    pause(0.5);
    Sheet *sheet = drive::topSheet();
    log("sheet: " + flag(sheet));
    Snapshots::capture("guide", folder);
    if (sheet)
        sheet->grab().save(folder + "/guide-sheet.png", "PNG");
    return 0;
}

} // namespace tovra::UITest
