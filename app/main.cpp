// GX512: harvests readings from a small networked device, logs them and graphs them.

#include "app/GX512Windows.h"
#include "app/SignalCloser.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName("GX512");
    app.setQuitOnLastWindowClosed(false); // the end comes from the main window's close

    auto windows = CreateGX512Windows();
    TSignalCloser signalCloser(windows->GX512f1.get());
    QObject::connect(windows->GX512f1.get(), &TGX512f1::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    windows->ShowAll();
    return app.exec();
}
