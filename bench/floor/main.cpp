// The window of bench/bare, in a program that loads every library that Tovra loads: what remains between the two is
// Tovra's own.

#include "bench/bare/Window.h"

int main(int argc, char **argv)
{
    return runYardstickWindow(argc, argv);
}
