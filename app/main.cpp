// GX512: harvests readings from a small networked device, logs them and graphs them.

#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/GX512Windows.h"
#include "app/SignalCloser.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

#include <csignal>
#include <cstdio>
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

} // namespace

int main(int argc, char* argv[])
{
    QString sSettingsFolder; // an instance's own; empty: the plain program's
    if (const auto oExit = oStartFromCommandLine(argc, argv, sSettingsFolder))
        return *oExit;
    // Past the file-size limit a write then fails with "File too large" and the data log's
    // cut-back and rescue run; the signal would end the program in the middle of a record.
    std::signal(SIGXFSZ, SIG_IGN);
#ifdef Q_OS_LINUX
    // With no display at all, run offscreen rather than fail to start (as on a machine with
    // no one logged in); messages then go to standard error.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    app.setApplicationName("GX512");
    app.setQuitOnLastWindowClosed(false); // the end comes from the main window's close
    QFont fUI = QApplication::font();
    fUI.setPointSize(8); // the windows are laid out in fixed places for text of this size
    QApplication::setFont(fUI);

    TGX512Seams seams;
    seams.sSettingsFolder = sSettingsFolder;
    auto windows = CreateGX512Windows(std::move(seams));
    TSignalCloser signalCloser(windows->GX512f1.get());
    QObject::connect(windows->GX512f1.get(), &TGX512f1::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (boNobodyCanAnswerBoxes()) {
        // Nobody sees the windows: tell the terminal, or a service's journal, how the cycles
        // go, with the record or the reason of each read.
        TGX512f1* f1 = windows->GX512f1.get();
        QObject::connect(f1, &TGX512f1::CycleEnded, f1, [f1] {
            std::printf("%s\n", f1->laCycles->text().toLocal8Bit().constData());
            if (!f1->sReadOutcome.empty())
                std::printf("%s\n", sPrintable(f1->sReadOutcome).c_str());
            std::fflush(stdout);
        });
    }
    windows->ShowAll();
    return app.exec();
}
