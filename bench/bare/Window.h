#pragma once

// The window of the yardsticks: a tree and a text beside it, as in Tovra's first screen.

#include <QApplication>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>

inline int runYardstickWindow(int argc, char **argv)
{
    const QApplication application(argc, argv);
    QSplitter window;
    new QTreeWidgetItem(new QTreeWidget(&window), {"orders"});
    new QPlainTextEdit("SELECT * FROM orders", &window);
    window.resize(1360, 860);
    window.show();
    return QApplication::exec();
}
