#pragma once
// One harvester per data log: a running program holds a lock on a file beside its data
// log, with its process id in it. The kernel releases the lock when the process ends, in
// whatever way it ends, so a lock never outlives its holder.

#include <string>
#include <sys/types.h>

inline constexpr const char* ksHarvestLockFileName = "DtLgGX512.lock";

class THarvestLock {
public:
    // Tries to take the lock of the data-log file sDataLogPath (the file ksHarvestLockFileName
    // in its folder, made when missing, never followed through a link).
    explicit THarvestLock(const std::string& sDataLogPath);
    ~THarvestLock(); // gives the lock back
    THarvestLock(const THarvestLock&) = delete;
    THarvestLock& operator=(const THarvestLock&) = delete;

    bool boHeld() const { return m_fd >= 0; }
    // Not held: the process id of the holder as its lock file names it; 0 when unknown (the
    // lock could not be tried, or the holder had not written its id yet).
    pid_t iHolderPid() const { return m_iHolderPid; }
    // Not held, and not because another holds it: why the lock could not be tried.
    const std::string& sError() const { return m_sError; }
    const std::string& sLockPath() const { return m_sLockPath; }

private:
    std::string m_sLockPath;
    int m_fd = -1;
    pid_t m_iHolderPid = 0;
    std::string m_sError;
};

// "Another GX512 (process 1234) is already harvesting in /data/folder: this one ends
// without writing anything." (without the process when iHolderPid is 0).
std::string sAnotherHarvesterMsg(pid_t iHolderPid, const std::string& sFolder);
