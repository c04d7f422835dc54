#include "TovraCore/Platform/Memory.h"
#include "bench/Benchmark.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // As the programs that the benchmarks measure.
    tovra::Memory::useAllocationPolicy();
    QCoreApplication application(argc, argv);
    return tovra::bench::run(QCoreApplication::arguments().mid(1));
}
