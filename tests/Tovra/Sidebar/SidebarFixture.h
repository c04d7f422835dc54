#pragma once

#include "Tovra/Model/Preferences.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra::test {

/// The real window on a database of its own. Call `launch` once the database is filled.
class SidebarFixture : public testing::Test
{
protected:
    /// With TOVRA_SMALL set, for looking at snapshots, the window is the smallest and its text the largest.
    void launch(bool readOnly = false)
    {
        ConnectionProfile profile = database.profile();
        profile.readOnly = readOnly;
        const bool small = qEnvironmentVariableIsSet("TOVRA_SMALL");
        Settings::shared().set(Preferences::appTextScale, small ? 1.3 : 1.0);
        app.emplace(profile, small ? QSize(960, 600) : QSize(1280, 800));
    }

    ConnectionSession &session() { return app->session(); }
    QWidget *sidebar() { return find(app->window(), "sidebar"); }
    RowList *list() { return find<RowList>(sidebar(), "objects"); }
    QMenu *menuOf(const QString &row) { return contextMenu(list(), rowPoint(list(), row)); }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    QPointer<Sheet> openSheet(const QString &row, const QString &item)
    {
        choose(menuOf(row), {item});
        return awaitSheet();
    }

    static void clickOnceEnabled(QWidget *sheet, const QString &title)
    {
        ASSERT_TRUE(eventually([&] { return button(sheet, title)->isEnabled(); })) << visibleText(sheet);
        click(sheet, title);
    }

    [[nodiscard]] testing::AssertionResult toasts(const QString &text)
    {
        if (eventually([&] { return app->toast().contains(text); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "The toast is '" << app->toast() << "'. " << (topSheet() ? visibleText(topSheet()) : QString());
    }

    TestDatabase database;
    std::optional<AppWindow> app;
};

} // namespace tovra::test
