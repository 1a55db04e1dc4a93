#pragma once
// The LD_PRELOAD shim of the tests (eio_shim.cpp): while the file named in GX_EIO_WHILE
// exists, the data log's sync fails with EIO, as on a disk that lost the pages.

#include <QProcessEnvironment>
#include <QString>

inline void PreloadEioShim(QProcessEnvironment& env, const QString& sWhileFile)
{
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(GX_EIO_SHIM));
    env.insert(QStringLiteral("GX_EIO_WHILE"), sWhileFile);
    // A program built with AddressSanitizer wants its runtime first; the shim only wraps
    // the sync calls, so the order does not matter to it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
}
