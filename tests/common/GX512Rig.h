#pragma once
// The harvest with its three windows, made with the seams of THarvestRig
// (tests/common/HarvestRig.h). A test of the harvest alone uses THarvestRig itself.

#include "app/GX512Windows.h"
#include "app/Memo.h"
#include "tests/common/HarvestRig.h"

#include <functional>
#include <memory>

struct TGX512Rig : THarvestRig {
    explicit TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {});
    ~TGX512Rig() override;

    // The harvest's start and the main window's first (or a later) activation.
    void Activate() override;
    QStringList Lines(TMemo* me) const { return me->lines(); }
    QStringList DevelLines() const;

    std::unique_ptr<TGX512Windows> windows;
    TGX512f1* f1 = nullptr;
};

// The program's windows, started with sIni as the settings file (none when empty).
std::unique_ptr<TGX512Rig> RigWithSettings(const std::string& sIni);
