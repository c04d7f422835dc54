#include "tests/support/Test.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return tovra::test::runTests(argc, argv, [&] { return std::make_unique<QCoreApplication>(argc, argv); });
}
