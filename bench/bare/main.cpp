// The least that a Qt window of our kind costs: the yardstick for start-up time and memory.

#include "bench/bare/Window.h"

int main(int argc, char **argv)
{
    const QApplication application(argc, argv);
    return runYardstickWindow();
}
