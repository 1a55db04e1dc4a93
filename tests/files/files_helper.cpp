// A small harvester for the tests of the data-log journal and the harvest lock, run as a
// process of its own so that the tests can kill it with real signals.
//
//   files_helper journal <folder> <first cycle> [before-clear | mid-flush <lines>]
//       Takes records <first cycle>, <first cycle> + 1, ... as a run does: the two heading
//       lines, then one record per reading, each appended to the journal and then reported
//       on standard output as "taken <cycle>"; every 30 lines go to the data log through
//       the program's flush, and the journal is emptied. With a stop point it stops itself
//       (SIGSTOP) there at the first flush: after the data log was synced and before the
//       journal is emptied, or after <lines> lines of the flush were written.
//   files_helper hold-lock <folder>
//       Takes the harvest lock of the data log in <folder>, says "held <pid>" or
//       "refused <holder's pid>", and while holding it waits to be killed.

#include "files/DataLog.h"
#include "files/HarvestLock.h"
#include "files/Journal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Say(const std::string& s)
{
    const std::string sLine = s + "\n";
    if (::write(STDOUT_FILENO, sLine.data(), sLine.size()) != ssize_t(sLine.size()))
        std::_Exit(3);
}

std::string sRecord(long liCycle)
{
    char ac[64];
    std::snprintf(ac, sizeof ac, "26c16h05,0,255,  12, -34, 567,  89,0,%5ld", liCycle);
    return ac;
}

// The buffer as the flush sees it; stops the process after a given number of lines.
class TStoppingQueue : public TVectorLineQueue {
public:
    TStoppingQueue(std::vector<std::string> ls, int nStopAfter)
        : TVectorLineQueue(std::move(ls)), m_n(nStopAfter)
    {
    }
    void PopFront() override
    {
        TVectorLineQueue::PopFront();
        if (--m_n == 0)
            ::raise(SIGSTOP);
    }

private:
    int m_n;
};

int iJournal(const std::string& sFolder, long liFirst, const std::string& sStop, int nStopLines)
{
    const std::string sLog = sFolder + "/" + ksDataLogFileName;
    TDataLogJournal journal(sLog);
    std::vector<std::string> lsBuffer;
    auto take = [&](const std::string& sLine) {
        if (const std::string sWhy = journal.sAppend(sLine); !sWhy.empty()) {
            std::fprintf(stderr, "%s\n", sWhy.c_str());
            std::exit(2);
        }
        lsBuffer.push_back(sLine);
    };
    bool boFirstFlush = true;
    for (const std::string_view s : kRunHeadingLines)
        take(std::string(s));
    for (long li = liFirst;; ++li) {
        take(sRecord(li));
        Say("taken " + std::to_string(li));
        if (lsBuffer.size() < std::size_t(kLinesPerFlush))
            continue;
        TStoppingQueue queue(lsBuffer, boFirstFlush && sStop == "mid-flush" ? nStopLines : -1);
        AppendToDataLog(sLog, queue);
        if (boFirstFlush && sStop == "before-clear")
            ::raise(SIGSTOP);
        boFirstFlush = false;
        lsBuffer.clear();
        if (const std::string sWhy = journal.sClear(); !sWhy.empty()) {
            std::fprintf(stderr, "%s\n", sWhy.c_str());
            return 2;
        }
    }
}

int iHoldLock(const std::string& sFolder)
{
    const THarvestLock lock(sFolder + "/" + ksDataLogFileName);
    if (!lock.boHeld()) {
        Say("refused " + std::to_string(lock.iHolderPid()));
        return 1;
    }
    Say("held " + std::to_string(::getpid()));
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> ls(argv + 1, argv + argc);
    if (ls.size() >= 3 && ls[0] == "journal")
        return iJournal(ls[1], std::atol(ls[2].c_str()), ls.size() >= 4 ? ls[3] : "",
                        ls.size() >= 5 ? std::atoi(ls[4].c_str()) : 0);
    if (ls.size() == 2 && ls[0] == "hold-lock")
        return iHoldLock(ls[1]);
    std::fprintf(stderr,
                 "usage: files_helper journal <folder> <first cycle> [before-clear | mid-flush <lines>]\n"
                 "       files_helper hold-lock <folder>\n");
    return 64;
}
