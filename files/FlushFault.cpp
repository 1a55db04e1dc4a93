#include "files/FlushFault.h"

#include "files/TextFileNS4.h"

#include <cstdlib>
#include <filesystem>

std::string sUserDataFolder()
{
    namespace fs = std::filesystem;
    // A relative path is passed over as if unset, so the folder does not depend on the current
    // directory.
    if (const char* s = std::getenv("XDG_DATA_HOME"); s && fs::path(s).is_absolute())
        return (fs::path(s) / "GX512").string();
    if (const char* s = std::getenv("HOME"); s && fs::path(s).is_absolute())
        return (fs::path(s) / ".local" / "share" / "GX512").string();
    return {};
}

std::vector<std::string> RescueFolders(const std::string& sSettingsFolder)
{
    std::vector<std::string> ls{sSettingsFolder};
    if (std::string s = sUserDataFolder(); !s.empty())
        ls.push_back(std::move(s));
    return ls;
}

TRescueResult TRescueSpill::Spill(const std::vector<std::string>& lsLines, const std::string& sStamp) noexcept
{
    // Each spill makes a rescue file of its own, whole before it takes its name (as
    // RescueLines makes every file), never an append to the fault's earlier one: an append
    // cut by a power cut before its sync could leave half a record at the end of a file
    // that already counts as kept, and no later start could tell it from a record.
    TRescueResult r;
    try {
        const std::string sDataFolder = sUserDataFolder();
        for (const std::string& sFolder : m_lsFolders) {
            if (!sFolder.empty() && sFolder == sDataFolder) {
                std::error_code ec;
                std::filesystem::create_directories(sFolder, ec); // a failure shows in the rescue's reasons
            }
            TRescueResult rNew = RescueLines(lsLines, {sFolder}, sStamp);
            r.lsFailures.insert(r.lsFailures.end(), rNew.lsFailures.begin(), rNew.lsFailures.end());
            if (!rNew.sPath.empty()) {
                r.sPath = m_sFile = rNew.sPath;
                return r;
            }
        }
        r.sPath.clear();
    } catch (...) {
        r.sPath.clear();
        r.lsFailures.push_back("the rescue failed for want of memory");
    }
    return r;
}

std::string sFlushFaultMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy,
                           const TRescueResult& rescue, bool boInJournal)
{
    if (!rescue.sPath.empty())
        return sCloseFlushFailureMsg(lsUnwritten, sWhy, rescue) +
               "\nUntil the data-log file can be written again, later records are saved in new rescue files "
               "in the same way, without another message.";
    // While the program runs, lines that no file took are not lost: they wait in the buffer
    // and in the journal, and every later flush tries again.
    std::string s =
        sUnwrittenLinesMsg(lsUnwritten, sWhy) +
        (boInJournal ? "\nNo rescue file could be made either. They are kept in the buffer and in the "
                       "journal beside the data log, and each later flush tries to write them again:"
                     : "\nNo rescue file could be made either, and the journal does not hold them. "
                       "They are kept only in the program's memory: a crash would lose them. Each "
                       "later flush tries to write them again:");
    for (const std::string& sFailure : rescue.lsFailures)
        s += "\n" + sFailure;
    return s;
}
