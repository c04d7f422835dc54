// The window of bench/bare, in a program that loads every library that Tovra loads: what remains between the two is
// Tovra's own.

#include <QApplication>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>

int main(int argc, char **argv)
{
    const QApplication application(argc, argv);
    QSplitter window;
    new QTreeWidgetItem(new QTreeWidget(&window), {"orders"});
    new QPlainTextEdit("SELECT * FROM orders", &window);
    window.resize(1360, 860);
    window.show();
    return QApplication::exec();
}
