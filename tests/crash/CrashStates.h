#pragma once
// The state builder: every state a strict file system may leave after a power cut at
// each point of a recorded run. A file's data is on the disk only as of its last fsync
// or fdatasync; a name (a new file, a link of an unnamed file, a rename, an unlink) only
// as of its folder's last fsync. At each cut the states are:
//  - the persisted state alone (names as of each folder's sync, data as of each file's),
//  - the persisted state and one operation since a sync that could have reached the disk
//    on its own: each name operation of a folder; a file's unsynced writes up to and
//    including its first, middle or last one, that one whole or torn in the middle (a
//    file with a name on the disk only: the others cannot be found),
//  - everything the program did, as a kill leaves it.
// A record is owed at a cut when the run reported it before the cut and a file held it
// there (a record the program held only in memory, a kill would lose as well). States
// alike in every byte are checked once, owing every record any of their cuts owes.

#include "tests/crash/Trace.h"

#include <set>

struct TCrashState {
    TFileSet files;                // path (as recorded) -> bytes
    std::set<std::string> setOwed; // records owed at any of its cuts
    std::size_t iCut = 0;          // the last cut that left it: ops applied (after op iCut - 1)
    std::string sHow;              // which state of such a cut
    std::set<std::size_t> setCuts; // every cut that left this same state
};

struct TCrashStates {
    std::vector<TCrashState> lStates;
    std::size_t nCuts = 0;
    std::size_t nStatesMade = 0;                     // before states alike were merged
    std::vector<std::set<std::string>> lsetOwedAt;   // by cut: the records owed there
    std::vector<std::set<std::string>> lsetSyncedAt; // by cut: those of them a synced file holds
};

TCrashStates BuildCrashStates(const TRecording& rec);
