// The main of the tests of the harvest alone: a QGuiApplication (the graph draws with
// fonts), no widget, then GoogleTest.

#include "tests/common/TestEnvironment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    PrepareTestEnvironment(GX512_BUILD_DIR);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
