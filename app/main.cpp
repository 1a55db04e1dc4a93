// GX512: harvests readings from a small networked device, logs them and graphs them.
//
// Where someone can see windows, the harvest runs with its three windows attached. Where
// nobody can (no display, or the offscreen or minimal platform, as for a service), it
// runs alone: no widget is made, messages go to standard error and each cycle's outcome
// to standard output.

#include "app/CommandLine.h"
#include "app/GX512Windows.h"
#include "app/QtDialogs.h"
#include "core/SignalCloser.h"
#include "core/THarvest.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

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

// One line per cycle on standard output, and the record or the reason of each read.
void PrintCycleOutcome(const TCycleOutcome& o)
{
    std::printf("Cycles: %d\n", int(o.liCycles));
    if (!o.sReadOutcome.empty())
        std::printf("%s\n", sPrintable(o.sReadOutcome).c_str());
    std::fflush(stdout);
    if (!o.sReadWarning.empty()) {
        const QString sLine =
            sMessageLogLine(QDateTime::currentDateTime(), QString::fromStdString(sPrintable(o.sReadWarning)));
        std::fprintf(stderr, "%s\n", sLine.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

int RunHarvest(QCoreApplication& app, THarvest& harvest, TGX512Windows* windows)
{
    QObject::connect(&harvest, &THarvest::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    TSignalCloser signalCloser(harvest.CloseRequestedFlag(), [&harvest, windows] {
        if (windows) {
            windows->GX512f1->CloseFromSignal();
        } else {
            harvest.UseStderrDialogs();
            harvest.RequestClose();
        }
    });
    // Another GX512 harvesting into the same data log: this one has said so and ends,
    // having written nothing.
    if (!harvest.Start())
        return 1;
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
    if (const auto oExit = oStartFromCommandLine(argc, argv, sSettingsFolder))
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
    TGX512Seams seams;
    seams.sSettingsFolder = sSettingsFolder;
    if (boNobodySeesWindows()) {
        QGuiApplication app(argcQt, argv); // the picture needs fonts, never a widget
        app.setApplicationName("GX512");
        THarvest harvest(seams);
        QObject::connect(&harvest, &THarvest::CycleEnded, &harvest, &PrintCycleOutcome);
        return RunHarvest(app, harvest, nullptr);
    }

    QApplication app(argcQt, argv);
    app.setApplicationName("GX512");
    app.setQuitOnLastWindowClosed(false); // the end comes from the harvest's close
    QFont fUI = QApplication::font();
    fUI.setPointSize(8); // the windows are laid out in fixed places for text of this size
    QApplication::setFont(fUI);

    seams.dialogs = udrDialogsForThisDisplay(nullptr);
    THarvest harvest(seams);
    auto windows = CreateGX512Windows(harvest);
    if (auto* qtDialogs = dynamic_cast<TQtDialogs*>(seams.dialogs.get()))
        qtDialogs->SetParent(windows->GX512f1.get());
    return RunHarvest(app, harvest, windows.get());
}
