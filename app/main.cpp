// GX512: harvests readings from a small networked device, logs them and graphs them.
//
// Where someone can see windows, the harvest runs with its three windows attached. Where
// nobody can (no display, or the offscreen or minimal platform, as for a service), it
// runs alone: no widget is made, messages go to standard error, and standard output says
// where it reads and writes, then each read's outcome, and at the end what it wrote.

#include "app/CommandLine.h"
#include "app/GX512Windows.h"
#include "app/QtDialogs.h"
#include "core/SignalCloser.h"
#include "core/THarvest.h"
#include "cycle/PageLines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device bytes as a terminal or the journal may show them: anything but printable ASCII,
// an escape sequence among it, becomes '?'.
std::string sPrintable(std::string s)
{
    for (char& c : s)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return s;
}

// True where no window would be seen: decided before any application object exists,
// from the platform the program will use.
bool boNobodySeesWindows()
{
    const QByteArray sPlatform =
        qgetenv("QT_QPA_PLATFORM").split(':').value(0); // "offscreen:..." and the like
    return sPlatform == "offscreen" || sPlatform == "minimal";
}

void PrintErrLine(const std::string& sText)
{
    const QString sLine =
        sMessageLogLine(QDateTime::currentDateTime(), QString::fromStdString(sPrintable(sText)));
    std::fprintf(stderr, "%s\n", sLine.toLocal8Bit().constData());
}

// One line per read on standard output, its record or why it failed; a cycle without a
// read says nothing unless asked to. A fault of the reads is said on standard error when
// it begins and when it ends, not at every read while it lasts.
void PrintCycleOutcome(const TCycleOutcome& o, bool boVerbose)
{
    if (!o.sReadOutcome.empty())
        std::printf("%s\n", sPrintable(o.sReadOutcome).c_str());
    else if (boVerbose)
        std::printf("Cycle %d: no read due\n", int(o.liCycles));
    std::fflush(stdout);
    if (!o.sReadFaultEnded.empty())
        PrintErrLine(o.sReadFaultEnded);
    std::size_t iStart = 0;
    while (iStart < o.sReadWarning.size()) {
        const std::size_t iEnd = std::min(o.sReadWarning.find('\n', iStart), o.sReadWarning.size());
        PrintErrLine(o.sReadWarning.substr(iStart, iEnd - iStart));
        iStart = iEnd + 1;
    }
    std::fflush(stderr);
}

std::string sPathLine(const QString& sPath)
{
    return QFile::encodeName(QDir::toNativeSeparators(QFileInfo(sPath).absoluteFilePath())).toStdString();
}

// Where the harvest reads and writes, one line each, before it starts; the listener's line
// follows from the start itself.
void PrintStartLines(const THarvest& harvest)
{
    const THarvestSettings& s = harvest.Settings();
    const std::string sHost = s.file.sIPAddr.trimmed().toStdString();
    const std::string sPage = s.file.sPage.toStdString();
    const int iCycles = s.boDebugMode ? 1 : std::max<int>(1, s.wHowOftenCrude);
    const int iCycleSeconds = kCyclePeriodMs / 1000;
    std::printf("Device: %s\n",
                sPrintable(sHost.empty() ? "none: the host box is empty" : sAddressForShow(sHost)).c_str());
    std::printf("Page: %s, at %s\n", sPrintable(sPage).c_str(),
                sPrintable(sPageAddressForShow(sHost, sPage)).c_str());
    std::printf("Read period: %d s (every %s of %d s)\n", iCycles * iCycleSeconds,
                iCycles == 1 ? "cycle" : (std::to_string(iCycles) + " cycles").c_str(), iCycleSeconds);
    std::printf("Data log: %s\n", sPrintable(sPathLine(harvest.sDataLogPath())).c_str());
    std::printf("Settings file: %s\n", sPrintable(sPathLine(harvest.SettingsFilePath())).c_str());
    std::printf("Image: %s\n", sPrintable(sPathLine(harvest.sImageFile())).c_str());
    std::fflush(stdout);
}

// Qt asks for a runtime folder of the user's own, and warns on every start where the
// environment names none (as under a plain su, cron or a container). Such a folder is
// made as Qt would make it, private to this user; one that is not the user's own, or
// open to others, is left to Qt, which then warns as it should.
void EnsureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray sFolder =
        QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(::getuid());
    if (::mkdir(sFolder.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st {};
    if (::lstat(sFolder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", sFolder);
}

int RunHarvest(QCoreApplication& app, THarvest& harvest, TGX512Windows* windows, bool boSayListener = false)
{
    QObject::connect(&harvest, &THarvest::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    TSignalCloser signalCloser(harvest.CloseRequestedFlag(), [&harvest, windows] {
        if (windows) {
            windows->GX512f1->CloseFromSignal();
        } else {
            harvest.RequestClose();
        }
    });
    // Another GX512 harvesting into the same data log: this one has said so and ends,
    // having written nothing.
    if (!harvest.Start())
        return 1;
    if (boSayListener && !harvest.boMetricsListening()) {
        std::printf("Prometheus export: off, so neither the page nor the metrics are served (MetricsPort "
                    "in the settings file)\n");
        std::fflush(stdout);
    }
    if (windows)
        windows->ShowAll();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // --help and --version answer and end; anything else unknown is refused. Nothing is
    // written before this.
    QString sSettingsFolder; // an instance's own; empty: the plain program's
    bool boVerbose = false;
    if (const auto oExit = oStartFromCommandLine(argc, argv, sSettingsFolder, &boVerbose))
        return *oExit;
    int argcQt = 1; // every argument has been taken: none is left for Qt
    // Past the file-size limit a write then fails with "File too large" and the data log's
    // cut-back and rescue run; the signal would end the program in the middle of a record.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output (GX512 | head) fails a write, never the harvest
#ifdef Q_OS_LINUX
    // With no display at all, run offscreen rather than fail to start (as on a machine with
    // no one logged in).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    EnsureRuntimeFolder(); // with windows too: under xvfb-run or ssh -X there is none either
    TGX512Seams seams;
    seams.sSettingsFolder = sSettingsFolder;
    if (boNobodySeesWindows()) {
        QGuiApplication app(argcQt, argv); // the picture needs fonts, never a widget
        app.setApplicationName(QStringLiteral("GX512"));
        THarvest harvest(seams);
        harvest.SetFetchOnThisThread(true); // no window waits on this thread while the device answers
        // Nobody sees a box: each message is a line on standard error.
        QObject::connect(&harvest, &THarvest::Message, &harvest, &WriteMessageLine);
        QObject::connect(&harvest, &THarvest::CycleEnded, &harvest,
                         [boVerbose](const TCycleOutcome& o) { PrintCycleOutcome(o, boVerbose); });
        int nRecords = 0;
        QObject::connect(&harvest, &THarvest::RecordTaken, &harvest, [&nRecords] { ++nRecords; });
        QObject::connect(&harvest, &THarvest::Closed, &harvest, [&harvest, &nRecords] {
            std::printf("Records written: %d, to the data log %s\n", nRecords,
                        sPrintable(sPathLine(harvest.sDataLogPath())).c_str());
            std::fflush(stdout);
        });
        PrintStartLines(harvest);
        return RunHarvest(app, harvest, nullptr, true);
    }

    QApplication app(argcQt, argv);
    app.setApplicationName(QStringLiteral("GX512"));
    app.setQuitOnLastWindowClosed(false); // the end comes from the harvest's close
    QFont fUI = QApplication::font();
    fUI.setPointSize(8); // the windows are laid out in fixed places for text of this size
    QApplication::setFont(fUI);

    const std::shared_ptr<TDialogs> dialogs = udrDialogsForThisDisplay(nullptr);
    THarvest harvest(seams);
    auto windows = CreateGX512Windows(harvest, dialogs);
    if (auto* qtDialogs = dynamic_cast<TQtDialogs*>(dialogs.get()))
        qtDialogs->SetParent(windows->GX512f1.get());
    return RunHarvest(app, harvest, windows.get());
}
