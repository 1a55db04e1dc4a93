// The main of every test program that shows widgets: a home of its own, one QApplication,
// then GoogleTest.

#include "tests/common/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const TTestEnvironment environment(GX512_BUILD_DIR);
    if (const QString sError = environment.sError(); !sError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(sError));
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
