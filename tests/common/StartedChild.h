#pragma once
// The one way a test signals a program it started. A process id is signalled only when it
// names a child of this test process that is still there: never 0 or -1 (a whole process
// group, or every process the user may signal), never this process, never a stranger.

#include <sys/types.h>

class QProcess;

// True when pid is above 0 and names a child of this process that has not been reaped.
bool boIsStartedChild(pid_t pid);

// Sends iSignal to pid when boIsStartedChild(pid); otherwise sends nothing. True when sent.
bool boSignalStartedChild(pid_t pid, int iSignal);

// The same for a program started through QProcess: only while it runs.
bool boSignalStartedChild(const QProcess& proc, int iSignal);
