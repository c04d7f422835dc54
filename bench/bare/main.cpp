// The least that a Qt window of our kind costs: the yardstick for start-up time and memory.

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
