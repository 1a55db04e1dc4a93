#pragma once
// The program's three windows over one harvest, created in their fixed order: the main
// window first (its creation handler runs before the companions exist), then the readings
// window, then the graph window.

#include "app/TGX512_graph_f1.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"

#include <memory>

struct TGX512Windows {
    std::unique_ptr<TGX512f1> GX512f1;
    std::unique_ptr<TGX512_readings_f1> GX512_readings_f1;
    std::unique_ptr<TGX512_graph_f1> GX512_graph_f1;

    // Shows the companions, then the main window, which activates it.
    void ShowAll();
};

// The windows show harvest, which must outlive them, and its messages through dialogs.
std::unique_ptr<TGX512Windows> CreateGX512Windows(THarvestInterface& harvest,
                                                  std::shared_ptr<TDialogs> dialogs);
