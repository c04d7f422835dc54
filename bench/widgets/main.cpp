#include "bench/Benchmark.h"
#include "tests/support/widgets/TestApplication.h"

int main(int argc, char **argv)
{
    tovra::test::TestApplication application(argc, argv);
    return tovra::bench::run(QCoreApplication::arguments().mid(1));
}
