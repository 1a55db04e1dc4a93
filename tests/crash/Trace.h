#pragma once
// The recorder: a run of the harvest under strace, and its file-system calls read back
// as operations on the files that hold readings (the data log, the journal, the rescue
// files), with the records the run reported on standard output among them, in order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TFsOp {
    enum EKind {
        kCreate,  // sPath gets a new, empty file iInode (open with O_CREAT)
        kTmpFile, // a new unnamed file iInode in sPath (open with O_TMPFILE)
        kWrite,   // sBytes at liOffset of iInode
        kTruncate,
        kSync,    // fsync or fdatasync of iInode: its data is on the disk
        kDirSync, // fsync of the folder sPath: its names are on the disk
        kLink,    // the name sPath for iInode (linkat of an unnamed file, or link)
        kRename,  // sFrom becomes sPath
        kUnlink,  // sPath
        kReport,  // the program said it took sBytes ("Record: " on standard output)
    };
    explicit TFsOp(EKind k) : kind(k) {}
    EKind kind;
    int iInode = -1;
    std::string sPath, sFrom, sBytes;
    std::uint64_t liOffset = 0;
    int iTraceLine = 0; // where in the trace, for the report
    std::string sShort() const;
};

// The files that hold readings, as they stand before the run: path -> bytes.
using TFileSet = std::map<std::string, std::string>;

struct TRecording {
    TFileSet initial;
    std::vector<TFsOp> lOps;
    // Every whole line the run wrote to a tracked file: a line of a crash state that is
    // none of these (nor a notice or heading line) is torn.
    std::vector<std::string> lsLinesWritten;
};

// The folders whose files are followed, and which of their files: a name that starts
// with "DtLgGX512", the lock excepted.
bool boTracked(const std::string& sPath, const std::vector<std::string>& lsFolders);

// Reads strace's output (strace -f -qq -y -xx -s 65535 -o FILE): every call on a file
// of lsFolders, and every write to standard output that reports a record. Throws on a
// call the model does not follow (a writev on a followed file, say).
TRecording ParseTrace(const std::string& sTraceFile, const std::vector<std::string>& lsFolders,
                      const std::string& sWorkingFolder, const TFileSet& initial);

// The files of lsFolders that the model follows, as they stand now.
TFileSet ReadTrackedFiles(const std::vector<std::string>& lsFolders);

// The strace arguments that record what ParseTrace reads.
std::vector<std::string> lsStraceArgs(const std::string& sTraceFile);
