// The harvest alone, as the service runs it, with a short cycle: for tests that kill it,
// take its folder away or start two of it. Prints each cycle's outcome on standard output
// as the program does, so the test knows which records were taken.
//
//   harvest_child PERIOD_MS

#include "core/SignalCloser.h"
#include "core/THarvest.h"

#include <QDir>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TGX512Seams seams;
    seams.msCyclePeriod = std::chrono::milliseconds(std::atoi(argv[1]));
    seams.sSettingsFolder = QDir::currentPath();
    THarvest harvest(seams);
    QObject::connect(&harvest, &THarvest::Message, &harvest, &WriteMessageLine);
    QObject::connect(&harvest, &THarvest::CycleEnded, [](const TCycleOutcome& o) {
        std::printf("Cycles: %d\n", int(o.liCycles));
        if (!o.sReadOutcome.empty())
            std::printf("%s\n", o.sReadOutcome.c_str());
        std::fflush(stdout);
    });
    QObject::connect(&harvest, &THarvest::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    TSignalCloser closer(harvest.CloseRequestedFlag(), [&harvest] { harvest.RequestClose(); });
    if (!harvest.Start())
        return 1;
    return app.exec();
}
