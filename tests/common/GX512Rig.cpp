#include "tests/common/GX512Rig.h"

#include <QTimer>

TGX512Rig::TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak)
{
    TGX512Seams seams;
    seams.clock = clock.Fn();
    seams.dialogs = dialogs;
    seams.sSettingsFolder = dir.Path();
    if (tweak)
        tweak(seams, dir);
    windows = CreateGX512Windows(std::move(seams));
    f1 = windows->GX512f1.get();
}

TGX512Rig::~TGX512Rig()
{
    f1->Timer1->stop();
}

void TGX512Rig::Activate()
{
    f1->FormActivate();
}

void TGX512Rig::RunCycles(int n)
{
    for (int i = 0; i < n; ++i)
        f1->Timer1Timer();
}

QStringList TGX512Rig::DevelLines() const
{
    return windows->GX512_readings_f1->meTmpMemoForDevelMsgs->lines();
}

std::unique_ptr<TGX512Rig> RigWithSettings(const std::string& sIni)
{
    return std::make_unique<TGX512Rig>([&](TGX512Seams&, const TTempWorkDir& dir) {
        if (!sIni.empty())
            WriteFileBytes(dir.File("GX512ini.txt"), sIni);
    });
}
