/*
 * Puts the windows on top of the base rig's harvest, with message and input boxes answered from a
 * record instead of by a user. The base makes the harvest first, the windows are then built on it,
 * and they are destroyed before it.
 */
#include "tests/common/GX512Rig.h"

std::optional<QString> TScriptedDialogs::InputBox(const QString& sCaption, const QString& sPrompt,
                                                  const QString& sDefault)
{
    m_record->lsInputPrompts << sCaption << sPrompt;
    // Only an empty queue gives sDefault; a queued nullopt is passed on as it is.
    if (m_record->dqAnswers.empty())
        return sDefault;
    const std::optional<QString> o = m_record->dqAnswers.front();
    m_record->dqAnswers.pop_front();
    return o;
}

TGX512Rig::TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak,
                     std::shared_ptr<TDialogs> windowDialogs)
    : THarvestRig(tweak)
{
    QObject::disconnect(m_recording); // the windows show the messages from now on
    windows = CreateGX512Windows(*harvest, windowDialogs ? std::move(windowDialogs)
                                                         : std::make_shared<TScriptedDialogs>(dialogs));
    // Borrowed from windows, so it is valid only until they are reset.
    f1 = windows->GX512f1.get();
}

TGX512Rig::~TGX512Rig()
{
    windows.reset(); // before the harvest they show
}

void TGX512Rig::Activate()
{
    // A repeated call skips the start and just activates the main window again.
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
            WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIni);
    });
}
