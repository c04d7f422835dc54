#pragma once

// The window of the yardsticks: a tree of tables and a query beside it, as in Tovra's first screen.

#include <QApplication>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>

#include <optional>

/// Shows the window and runs the event loop of the application that the caller made.
inline int runYardstickWindow(const QStringList &tables = {"orders"}, const std::optional<QFont> &codeFont = {})
{
    QSplitter window;
    auto *tree = new QTreeWidget(&window);
    for (const QString &table : tables)
        new QTreeWidgetItem(tree, {table});
    auto *query = new QPlainTextEdit("SELECT * FROM " + tables.value(0), &window);
    if (codeFont)
        query->setFont(*codeFont);
    window.resize(1360, 860);
    window.show();
    return QApplication::exec();
}
