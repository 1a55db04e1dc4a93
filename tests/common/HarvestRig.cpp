#include "tests/common/HarvestRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>

THarvestRig::THarvestRig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak)
{
    TGX512Seams seams;
    seams.clock = clock.Fn();
    seams.monoClockMs = clock.MonoFn();
    seams.sSettingsFolder = dir.Path();
    if (tweak)
        tweak(seams, dir);
    harvest = std::make_unique<THarvest>(std::move(seams));
    core = harvest.get();
    m_recording =
        QObject::connect(core, &THarvest::Message, core,
                         [record = dialogs](const THarvestMessage& m) { record->lsMessages << m.sText; });
    Settle(); // the start-up messages
}

THarvestRig::~THarvestRig()
{
    Probe().Timer1()->stop();
}

void THarvestRig::Activate()
{
    core->Start();
    Probe().Timer1()->stop();
    Settle();
}

void THarvestRig::RunCycles(int n)
{
    for (int i = 0; i < n; ++i) {
        core->Timer1Timer();
        QElapsedTimer t;
        t.start();
        while (core->boInCycle()) {
            if (t.elapsed() > 600'000)
                throw std::runtime_error("a cycle did not end within 10 minutes");
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        Probe().WaitForPublisher();
        Settle();
    }
}

void THarvestRig::Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
