#include "app/GX512Windows.h"

#include <QGuiApplication>
#include <QTimer>

std::unique_ptr<TGX512Windows> CreateGX512Windows(THarvestInterface& harvest,
                                                  std::shared_ptr<TDialogs> dialogs)
{
    auto w = std::make_unique<TGX512Windows>();
    w->GX512f1 = std::make_unique<TGX512f1>(harvest, std::move(dialogs));
    w->GX512_readings_f1 = std::make_unique<TGX512_readings_f1>();
    w->GX512_graph_f1 = std::make_unique<TGX512_graph_f1>();
    w->GX512f1->AttachCompanions(w->GX512_readings_f1.get(), w->GX512_graph_f1.get());
    return w;
}

void TGX512Windows::ShowAll()
{
    GX512_readings_f1->show();
    GX512_graph_f1->show();
    GX512f1->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) { // which has no stacking
        GX512f1->raise();
        GX512f1->activateWindow();
    }
    // Without a window manager the main window may never be told that it is active;
    // the start-up work of the first activation must run all the same.
    TGX512f1* main = GX512f1.get();
    QTimer::singleShot(500, main, [main] {
        if (!main->boMainFormActivateExecutedAlready)
            main->Guarded([main] { main->FormActivate(); });
    });
}
