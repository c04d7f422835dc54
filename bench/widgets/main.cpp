#include "TovraCore/Platform/Memory.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/TestApplication.h"

int main(int argc, char **argv)
{
    // As the programs that the benchmarks measure.
    tovra::Memory::useAllocationPolicy();
    tovra::test::TestApplication application(argc, argv);
    return tovra::bench::run(QCoreApplication::arguments().mid(1));
}
