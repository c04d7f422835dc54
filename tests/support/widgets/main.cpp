#include "tests/support/Test.h"
#include "tests/support/widgets/TestApplication.h"

int main(int argc, char **argv)
{
    using namespace tovra::test;
    return runTests(argc, argv, [&] { return std::make_unique<TestApplication>(argc, argv); });
}
