#pragma once

#include <QApplication>

namespace tovra::test {

/// An application that needs no display.
class TestApplication : public QApplication
{
public:
    TestApplication(int &argc, char **argv);
};

} // namespace tovra::test
