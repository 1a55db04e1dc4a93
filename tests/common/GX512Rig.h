#pragma once
// The whole program's windows, made with test seams: a temporary working folder that
// also holds the settings file, a fake clock and scripted dialogs. Nothing waits for
// the timer: a test calls HeartOfCode itself.

#include "app/GX512Windows.h"
#include "app/Memo.h"
#include "tests/common/TestSupport.h"

#include <functional>
#include <memory>

struct TGX512Rig {
    // tweak may change the seams, and may write files (a settings file, say) into
    // the working folder before the windows are made.
    explicit TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {});
    ~TGX512Rig();

    void Activate(); // the first (or a later) activation of the main window
    void RunCycles(int n);
    QStringList Lines(TMemo* me) const { return me->lines(); }
    QStringList DevelLines() const;
    QString SettingsFile() const { return dir.File("GX512ini.txt"); }

    TTempWorkDir dir;
    TFakeClock clock;
    std::shared_ptr<TScriptedDialogs> dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TGX512Windows> windows;
    TGX512f1* f1 = nullptr;
};

// The program's windows, started with sIni as the settings file (none when empty).
std::unique_ptr<TGX512Rig> RigWithSettings(const std::string& sIni);
