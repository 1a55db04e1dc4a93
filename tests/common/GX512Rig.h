#pragma once
// The harvest with its three windows, made with the seams of THarvestRig
// (tests/common/HarvestRig.h). A test of the harvest alone uses THarvestRig itself.

#include "app/GX512Windows.h"
#include "app/Memo.h"
#include "tests/common/HarvestRig.h"

#include <functional>
#include <memory>

// The windows' dialogs over a TMessageRecord: every box's text is recorded, and input
// boxes are answered from its script.
class TScriptedDialogs : public TDialogs {
public:
    explicit TScriptedDialogs(std::shared_ptr<TMessageRecord> record) : m_record(std::move(record)) {}
    void ShowMessage(const QString& sText) override { m_record->lsMessages << sText; }
    // An empty script answers with sDefault, as if OK was pressed.
    std::optional<QString> InputBox(const QString& sCaption, const QString& sPrompt,
                                    const QString& sDefault) override;

private:
    std::shared_ptr<TMessageRecord> m_record;
};

// The windows show the harvest's messages: the record takes them through the window's
// dialogs, as a user would see them.
struct TGX512Rig : THarvestRig {
    // windowDialogs: the boxes the windows show; none: TScriptedDialogs over dialogs.
    explicit TGX512Rig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {},
                       std::shared_ptr<TDialogs> windowDialogs = {});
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
