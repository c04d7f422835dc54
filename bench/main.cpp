#include "bench/Benchmark.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return tovra::bench::run(QCoreApplication::arguments().mid(1));
}
