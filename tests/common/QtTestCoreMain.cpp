// The main of the tests of the harvest alone: a QGuiApplication (the graph draws with
// fonts), no widget, then GoogleTest.

#include "tests/common/TestEnvironment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const TTestEnvironment environment(GX512_BUILD_DIR);
    if (const QString sError = environment.sError(); !sError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(sError));
        return 1;
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
