#include "tests/common/GX512Rig.h"

TGX512Rig::TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak) : THarvestRig(tweak)
{
    windows = CreateGX512Windows(*harvest);
    f1 = windows->GX512f1.get();
}

TGX512Rig::~TGX512Rig()
{
    windows.reset(); // before the harvest they show
}

void TGX512Rig::Activate()
{
    if (!core->boStarted())
        THarvestRig::Activate();
    f1->FormActivate();
    Settle();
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
