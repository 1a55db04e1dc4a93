#pragma once
// A flush that fails: its records go at once to a rescue file, not only at close, and the
// user is told once per fault (from the first failed flush to the next good one), not
// once per cycle.

#include "files/DataLog.h"

#include <string>
#include <vector>

// The user's data folder of the program: $XDG_DATA_HOME/GX512 when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/GX512; empty when neither is known.
std::string sUserDataFolder();

// Where a spill looks for room, in order: the settings folder, then the user's data folder.
std::vector<std::string> RescueFolders(const std::string& sSettingsFolder);

// The rescue files of the fault under way: one for each failed flush.
class TRescueSpill {
public:
    // lsFolders as RescueFolders gives them; the user's data folder is made when missing.
    explicit TRescueSpill(std::vector<std::string> lsFolders) : m_lsFolders(std::move(lsFolders)) {}

    // Saves lsLines (records and heading lines a failed flush could not write, as
    // DataLogRecordsIn gives them), each followed by CR LF, in a new rescue file (named
    // with sStamp) in the first folder that takes one: made whole and synced before it
    // takes its name, its folder synced after, so that a power cut leaves the whole file
    // or none (never an append, which a cut could leave half written). sPath of the
    // result is that file; empty when they could not be saved anywhere (lsFailures says
    // why). Never throws.
    TRescueResult Spill(const std::vector<std::string>& lsLines, const std::string& sStamp) noexcept;

    // The fault is over.
    void EndFault() { m_sFile.clear(); }

    const std::string& sFile() const { return m_sFile; } // this fault's last; empty: none yet
    const std::vector<std::string>& lsFolders() const { return m_lsFolders; }

private:
    std::vector<std::string> m_lsFolders;
    std::string m_sFile;
};

// Says "tell the user" once per fault.
class TFaultReporter {
public:
    // A flush failed: true only for the first failure of a fault.
    bool boTellFailure()
    {
        const bool boTell = !m_boInFault;
        m_boInFault = true;
        return boTell;
    }
    // A flush reached the data log: the fault, if any, is over.
    void NoteGoodFlush() { m_boInFault = false; }
    bool boInFault() const { return m_boInFault; }

private:
    bool m_boInFault = false;
};

// The message of the first failed flush of a fault: sCloseFlushFailureMsg's, and that
// later records go to the same place without another message. With no rescue file, where
// the records still are: in memory, and in the journal only when boInJournal (every one of
// them reached it).
std::string sFlushFaultMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy,
                           const TRescueResult& rescue, bool boInJournal = true);
