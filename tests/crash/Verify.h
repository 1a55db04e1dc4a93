#pragma once
// The verifier: a crash state written into a folder of its own, GX512 started on it
// twice (the second start shows that the recovery is itself safe to repeat), each ended
// by SIGTERM once it holds the data log's lock, and then the files checked: every record
// owed is in the data log or a rescue file exactly once, no line is torn, and the data
// log opens with its five-line notice.

#include "tests/crash/CrashStates.h"

#include <set>
#include <string>
#include <vector>

struct TVerifyPlace {
    std::string sProgram;  // build/GX512
    std::string sSettings; // the settings file's bytes
    // The recorded run's folder: its $XDG_DATA_HOME is data/ there, its working folder
    // data/GX512/crash/, as for GX512 --instance crash. Each start sees its state there
    // (bound over it in a mount namespace of its own), for the files name their paths.
    std::string sRecordedTop;
    std::vector<std::string> lsLinesWritten; // every whole line the recorded run wrote
};

struct TVerdict {
    std::vector<std::string> lsFaults; // none: the state is safe
    std::set<std::string> setLost;     // records owed that no file holds
    bool boOtherFaults = false;        // a fault besides a loss: whichever cut left the state
};

// What state s holds after two starts in sFolder (made, and removed when all is well).
TVerdict VerifyState(const TCrashState& s, const TVerifyPlace& place, const std::string& sFolder);

// Starts sProgram with lsArgs and lsEnv, standard output and error into sOutFile, and
// gives its process id (the caller waits for it). With sBindFrom, the program runs in a
// mount namespace of its own with sBindFrom bound over sBindOnto.
int iSpawn(const std::string& sProgram, const std::vector<std::string>& lsArgs,
           const std::vector<std::string>& lsEnv, const std::string& sOutFile, const std::string& sCwd = {},
           const std::string& sBindFrom = {}, const std::string& sBindOnto = {});

// Waits up to msLimit for child iPid; its wait status, or -1 when it had to be killed.
int iWaitChild(int iPid, int msLimit);
