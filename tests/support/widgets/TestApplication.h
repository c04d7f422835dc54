#pragma once

#include <QApplication>

namespace tovra::test {

/// An application in Tovra's theme that needs no display.
class TestApplication : public QApplication
{
public:
    TestApplication(int &argc, char **argv);
};

} // namespace tovra::test
