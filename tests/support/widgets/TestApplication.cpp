#include "tests/support/widgets/TestApplication.h"

namespace tovra::test {

namespace {

int &offscreen(int &argc)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

TestApplication::TestApplication(int &argc, char **argv) : QApplication(offscreen(argc), argv) {}

} // namespace tovra::test
