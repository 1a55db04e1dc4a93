#pragma once
// What every test program sets before its application object: a platform that needs no
// display, and where the built programs are.

#include <QByteArray>
#include <QtGlobal>

inline void PrepareTestEnvironment(const char* sBuildDir)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("GX512_BUILD_DIR"))
        qputenv("GX512_BUILD_DIR", sBuildDir);
}
