#pragma once

#include "Tovra/Designer/DesignList.h"
#include "Tovra/Designer/TableDesigner.h"
#include "tests/support/widgets/AppWindow.h"

namespace tovra::test {

/// The real window on a database of its own, and ways to drive the designer that it shows.
class DesignerFixture : public testing::Test
{
protected:
    void launch() { app.emplace(db.profile()); }
    ConnectionSession &session() { return app->session(); }

    /// Opens the table's design tab and waits for the table.
    TableDesigner *design(const QString &table)
    {
        session().open(WorkspaceTab::design(db.name(), table), true);
        return awaitLoaded();
    }

    TableDesigner *awaitLoaded()
    {
        auto *designer = app->page<TableDesigner>();
        EXPECT_TRUE(eventually([&] { return designer->state().original().has_value(); }))
            << designer->state().error().toStdString();
        return designer;
    }

    static DesignList *list(TableDesigner *designer, const QString &name) { return find<DesignList>(designer, name); }

    static void section(TableDesigner *designer, const QString &title)
    {
        auto *sections = find<SegmentedControl>(designer, "sections");
        for (const QString &item : sections->items()) {
            if (item.startsWith(title))
                return pick(sections, item);
        }
        throw Error("No section " + title);
    }

    /// Types over the text of a cell, as a double-click and the keyboard would.
    static void editCell(DesignList *list, int row, int column, const QString &text)
    {
        const QModelIndex index = list->rows()->index(row, column);
        list->scrollTo(index);
        doubleClick(list->viewport(), list->visualRect(index).center());
        auto *editor = find<TextField>(list, "cellEditor");
        fill(editor, text);
        press("↩");
        settle();
    }

    /// Clicks a cell that drops down a menu, and chooses in it.
    static void chooseInCell(DesignList *list, int row, int column, const QString &item)
    {
        const QModelIndex index = list->rows()->index(row, column);
        list->scrollTo(index);
        const QRect cell = list->visualRect(index);
        // A default's menu hangs from the mark of its kind, at the left.
        // A type's hangs from the chevron at the right.
        const CellKind kind = list->rows()->kind(column);
        const QPoint at = kind == CellKind::defaultValue ? QPoint(cell.left() + scaled(10), cell.center().y())
                          : kind == CellKind::type       ? QPoint(cell.right() - scaled(12), cell.center().y())
                                                         : cell.center();
        click(list->viewport(), at);
        choose(openMenu(), {item});
        settle();
    }

    static QString status(TableDesigner *designer) { return designer->findChild<Label *>("status")->text(); }

    /// Presses the apply button and the confirmation's "Create" or "Apply".
    void applyAndConfirm(TableDesigner *designer)
    {
        click(find(designer, "apply"));
        click(awaitSheet(), "confirm");
    }

    [[nodiscard]] testing::AssertionResult toasts(const QString &text)
    {
        if (eventually([&] { return app->toast() == text; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "The toast is '" << app->toast() << "'.";
    }

    [[nodiscard]] testing::AssertionResult fails(TableDesigner *designer, const QString &text)
    {
        // Once the table has been read again, for the next statements start from what it now holds.
        if (eventually([&] {
                return !designer->state().isApplying() && !designer->state().isLoading()
                       && status(designer).contains(text);
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "The status is '" << status(designer) << "'.";
    }

    QStringList columnsOf(const QString &table)
    {
        return db.rows("SELECT CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) FROM information_schema.COLUMNS WHERE "
                       "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '"
                       + table + "' ORDER BY ORDINAL_POSITION");
    }

    TestDatabase db{R"(
        CREATE TABLE customers (id BIGINT PRIMARY KEY, name VARCHAR(40));
        INSERT INTO customers VALUES (1, 'Ada'), (2, 'Bo');
        CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), size INT, customer_id BIGINT,
                            CONSTRAINT fk_owner FOREIGN KEY (customer_id) REFERENCES customers (id));
        INSERT INTO items VALUES (1, 'tent', 1, 1), (2, 'stove', 2, 2), (3, 'lamp', 3, NULL))"};
    std::optional<AppWindow> app;
};

} // namespace tovra::test
