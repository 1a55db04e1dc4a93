// The main of every test program: a home folder of its own, one QApplication for the
// widgets, then GoogleTest.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("GX512_BUILD_DIR"))
        qputenv("GX512_BUILD_DIR", GX512_BUILD_DIR);
    // No test, nor a program it starts (GX512, Chromium, ...), writes into the user's own
    // home: each test program has a home and XDG folders of its own, removed at its end.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/gx512-test-home-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a home folder for the tests: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    const QByteArray sHome = QFile::encodeName(home.path());
    const struct {
        const char* pszName;
        const char* pszSub;
    } aFolders[] = {{"XDG_CONFIG_HOME", "/.config"},
                    {"XDG_DATA_HOME", "/.local/share"},
                    {"XDG_CACHE_HOME", "/.cache"},
                    {"XDG_STATE_HOME", "/.local/state"},
                    {"XDG_RUNTIME_DIR", "/runtime"}};
    qputenv("HOME", sHome);
    for (const auto& f : aFolders) {
        QDir().mkpath(QFile::decodeName(sHome + f.pszSub));
        qputenv(f.pszName, sHome + f.pszSub);
    }
    QFile::setPermissions(QFile::decodeName(sHome + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
