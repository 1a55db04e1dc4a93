/*
 * Turns an strace log of a run into the list of file operations that BuildCrashStates replays.
 * ParseTrace joins calls that strace split over two lines, oCallOf takes a line apart into a
 * TCall, and TParser::Take applies it to a model of descriptors, names and file sizes, appending a
 * TFsOp where a followed file or folder is touched. The log has to be made with the options of
 * lsStraceArgs, since the parsing leans on hex strings and on descriptors shown with their paths.
 * Calls must be taken in trace order, because an operation's inode and offset depend on what came
 * before.
 */
#include "tests/crash/Trace.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string TFsOp::sShort() const
{
    // Indexed by kind, so the words must stay in the order of the enumerators of TFsOp.
    static const char* const asKind[] = {"create",  "tmpfile", "write",  "truncate", "sync",
                                         "dirsync", "link",    "rename", "unlink",   "report"};
    std::string s = std::string(asKind[kind]) + " ";
    if (kind == kRename)
        s += fs::path(sFrom).filename().string() + " -> ";
    // Add fills in a name where the file has one; a file still without a name is shown by its
    // inode number instead.
    if (!sPath.empty())
        s += fs::path(sPath).filename().string();
    else if (iInode >= 0)
        s += "inode " + std::to_string(iInode);
    if (kind == kWrite)
        s += " " + std::to_string(sBytes.size()) + " bytes at " + std::to_string(liOffset);
    if (kind == kReport)
        s += sBytes;
    return s + " (trace line " + std::to_string(iTraceLine) + ")";
}

// Compares the parent folder as a path, without descending: with "/a/b" in lsFolders,
// "/a/b/DtLgGX512.x" is followed and "/a/b/c/DtLgGX512.x" is not. Give folders without a trailing
// slash, because "/a/b/" does not equal the parent "/a/b". The lock file is left out although it
// has the prefix.
bool boTracked(const std::string& sPath, const std::vector<std::string>& lsFolders)
{
    const fs::path p(sPath);
    const std::string sName = p.filename().string();
    if (sName.rfind("DtLgGX512", 0) != 0 || sName == "DtLgGX512.lock")
        return false;
    for (const std::string& s : lsFolders)
        if (p.parent_path() == fs::path(s))
            return true;
    return false;
}

std::vector<std::string> lsStraceArgs(const std::string& sTraceFile)
{
    // The parser depends on these options. -f follows child processes and threads, and -y adds
    // "<path>" to descriptors, which resolves the *at calls. -xx writes strings in hex, so no
    // quote, comma or bracket of the data can upset SplitArgs. -s caps the bytes shown of a
    // string, so a single write must stay within 65535 bytes to be seen whole. A call handled in
    // TParser::Take must also be in the trace list, or it never reaches the log.
    return {"strace",
            "-f",
            "-qq",
            "-y",
            "-xx",
            "-s",
            "65535",
            "-o",
            sTraceFile,
            "-e",
            "trace=open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fsync,"
            "fdatasync,link,linkat,rename,renameat,renameat2,unlink,unlinkat,close,dup,dup2,dup3,"
            "clone,clone3,fork,vfork,chdir"};
}

TFileSet ReadTrackedFiles(const std::vector<std::string>& lsFolders)
{
    TFileSet m;
    for (const std::string& sFolder : lsFolders) {
        // With an error code the iterator does not throw on a folder that cannot be opened; it
        // starts at its end, and that folder adds no files.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(sFolder, ec))
            if (e.is_regular_file() && boTracked(e.path().string(), lsFolders)) {
                // Binary, so that "\r\n" and all other bytes stay as they are on the disk; states
                // are compared byte by byte.
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream ss;
                ss << in.rdbuf();
                m[e.path().string()] = ss.str();
            }
    }
    return m;
}

namespace {

// "\x2f\x74" -> "/t": with -xx every byte of a string or a path is written so.
std::string sUnhex(std::string_view s)
{
    std::string r;
    for (std::size_t i = 0; i < s.size();) {
        // An escape takes four characters, the last at i + 3, so that index must still lie inside
        // s. Anything else is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            r.push_back(char(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16)));
            i += 4;
        } else {
            r.push_back(s[i++]);
        }
    }
    return r;
}

// One argument as strace shows it: a number, a string, a descriptor with its path, flags.
struct TArg {
    std::string sText;           // as written
    std::optional<long long> oi; // the number before any "<path>"
    std::string sPath;           // the path in "<...>", or the string in "..."
    bool boDeleted = false;      // "<path>(deleted)"
};

// Tells the forms apart by their first characters. "3<\x2f\x61>" gives the number 3 and the path
// "/a"; "AT_FDCWD<\x2f\x61>" gives no number but the same path; a flag list gives just its text.
TArg ArgOf(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    TArg a;
    a.sText = std::string(s);
    if (!s.empty() && s.front() == '"') {
        // The last quote ends the string, so the "..." strace puts after a shortened string is
        // dropped. If the opening quote is the only one, the string is empty.
        const std::size_t iEnd = s.rfind('"');
        a.sPath = sUnhex(s.substr(1, iEnd == 0 ? 0 : iEnd - 1));
        return a;
    }
    const std::size_t iLt = s.find('<');
    const std::string_view sNum = s.substr(0, iLt);
    try {
        std::size_t nUsed = 0;
        // Base 0 reads decimal, 0x hex and octal with a leading 0, so "0666" becomes 438.
        const long long i = std::stoll(std::string(sNum), &nUsed, 0);
        // The number must fill the whole text. The result "-1 ENOENT (No such file or directory)"
        // therefore gives no number, and oCallOf turns that into -1, a failed call.
        if (nUsed == sNum.size())
            a.oi = i;
    } catch (...) {
    }
    if (iLt != std::string_view::npos) {
        const std::size_t iGt = s.find('>', iLt);
        a.sPath = sUnhex(s.substr(iLt + 1, iGt - iLt - 1));
        a.boDeleted = s.substr(iGt + 1).find("(deleted)") != std::string_view::npos;
    }
    return a;
}

// The arguments between the outer parentheses, split at the commas that stand outside
// strings, paths and braces.
std::vector<TArg> SplitArgs(std::string_view s)
{
    // For AT_FDCWD<\x2f\x61>, "\x62", O_RDWR the depth goes to 1 at '<' and back to 0 at '>', and
    // both commas stand at depth 0, which gives three arguments. A quote simply toggles the string
    // state, since -xx writes a quote inside the data as \x22.
    std::vector<TArg> v;
    int iDepth = 0;
    bool boInString = false;
    std::size_t iStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (boInString) {
            if (c == '"')
                boInString = false;
            continue;
        }
        if (c == '"')
            boInString = true;
        else if (c == '(' || c == '[' || c == '{' || c == '<')
            ++iDepth;
        else if (c == ')' || c == ']' || c == '}' || c == '>')
            --iDepth;
        else if (c == ',' && iDepth == 0) {
            v.push_back(ArgOf(s.substr(iStart, i - iStart)));
            iStart = i + 1;
        }
    }
    // The last argument has no comma after it. A call without arguments gives an empty list.
    if (iStart < s.size())
        v.push_back(ArgOf(s.substr(iStart)));
    return v;
}

// The arguments keep the order of the system call, and TParser picks them by position.
struct TCall {
    int iPid = 0;
    std::string sName;
    std::vector<TArg> lArgs;
    // The number returned, or -1 when the call failed or its result is not a plain number.
    long long iResult = -1;
    TArg result;
    int iLine = 0;
};

// A whole call from one line, or nothing (signals, exits, a call that never returned).
std::optional<TCall> oCallOf(const std::string& sLine, int iLine)
{
    TCall c;
    c.iLine = iLine;
    std::size_t i = 0;
    while (i < sLine.size() && std::isdigit(static_cast<unsigned char>(sLine[i])))
        ++i;
    // With -f, strace starts each line of its output file with the process id; a line without one
    // is no call.
    if (i == 0)
        return std::nullopt;
    c.iPid = std::stoi(sLine.substr(0, i));
    while (i < sLine.size() && sLine[i] == ' ')
        ++i;
    const std::size_t iParen = sLine.find('(', i);
    if (iParen == std::string::npos || sLine.compare(i, 3, "---") == 0 || sLine.compare(i, 3, "+++") == 0)
        return std::nullopt;
    c.sName = sLine.substr(i, iParen - i);
    // Searched from the end, so the match is the one before the result; the arguments stop there,
    // and the result starts four characters on.
    const std::size_t iEq = sLine.rfind(") = ");
    if (iEq == std::string::npos || iEq < iParen)
        return std::nullopt; // "= ?" of a call cut short by the end of the process
    c.lArgs = SplitArgs(std::string_view(sLine).substr(iParen + 1, iEq - iParen - 1));
    c.result = ArgOf(std::string_view(sLine).substr(iEq + 4));
    c.iResult = c.result.oi.value_or(-1);
    return c;
}

// The descriptors of one process (its threads share them).
struct TFd {
    int iInode = -1; // -1: a file the model does not follow
    bool boAppend = false;
    // Where the next plain write goes when the file is not in append mode; pwrite64 leaves it
    // alone.
    std::uint64_t liPos = 0;
    // A followed folder, opened as such: an fsync on it becomes a kDirSync.
    bool boFolder = false;
    std::string sPath;
};
using TFdTable = std::map<long long, TFd>;

// Replays the calls on the state the running program sees. A file is known by an inode number of
// the model's own, so it keeps its identity through renames, links and unlinks while descriptors
// still point to it.
class TParser {
public:
    TParser(const std::vector<std::string>& lsFolders, std::string sCwd, const TFileSet& initial)
        : m_lsFolders(lsFolders), m_sRootCwd(std::move(sCwd))
    {
        m_r.initial = initial;
        for (const auto& [sPath, sBytes] : initial) {
            for (std::size_t k = 0, j; (j = sBytes.find("\r\n", k)) != std::string::npos; k = j + 2)
                m_r.lsLinesWritten.push_back(sBytes.substr(k, j - k));
            // Numbers run from 0 in the order of initial. BuildCrashStates numbers the same set
            // the same way, and the operations refer to files by these numbers, so the two must
            // change together.
            const int i = m_nInodes++;
            m_names[sPath] = i;
            m_sizes[i] = sBytes.size();
        }
    }

    void Take(const TCall& c)
    {
        TProc& p = Proc(c.iPid);
        const std::string& n = c.sName;
        if (n == "clone" || n == "clone3" || n == "fork" || n == "vfork") {
            // In the parent the result is the child's process id; a failed call has none.
            if (c.iResult <= 0)
                return;
            bool boShared = false;
            for (const TArg& a : c.lArgs)
                boShared = boShared || a.sText.find("CLONE_FILES") != std::string::npos;
            TProc child;
            // With CLONE_FILES both hold the same table, so a file opened by one thread is known
            // to the others. Otherwise the child gets a copy, and what it opens or closes leaves
            // the parent's table alone.
            child.fds = boShared ? p.fds : std::make_shared<TFdTable>(*p.fds);
            child.sCwd = p.sCwd;
            m_procs[int(c.iResult)] = child;
            return;
        }
        if (c.iResult < 0)
            return; // failed calls change nothing
        if (n == "chdir") {
            p.sCwd = sResolve(p, c.lArgs[0].sPath, "");
        } else if (n == "open" || n == "openat" || n == "creat") {
            OnOpen(p, c);
        } else if (n == "close") {
            p.fds->erase(c.lArgs[0].oi.value_or(-1));
        } else if (n == "dup" || n == "dup2" || n == "dup3") {
            // The result is the new descriptor for all three calls, so dup2 and dup3 need no look
            // at their second argument.
            const auto it = p.fds->find(c.lArgs[0].oi.value_or(-1));
            if (it != p.fds->end())
                (*p.fds)[c.iResult] = it->second;
        } else if (n == "write" || n == "pwrite64") {
            OnWrite(p, c);
        } else if (n == "writev" || n == "pwritev" || n == "pwritev2") {
            // Stops the parse, because bytes left out of the model would make the states built
            // later wrong. On files not followed these calls are harmless and ignored.
            if (const TFd* f = pFd(p, c.lArgs[0]); f && f->iInode >= 0)
                throw std::runtime_error("trace line " + std::to_string(c.iLine) + ": " + n +
                                         " on a followed file: the model takes write and pwrite64 only");
        } else if (n == "ftruncate" || n == "truncate") {
            const int i = n == "ftruncate" ? iInodeOfFd(p, c.lArgs[0])
                                           : iInodeOfName(sResolve(p, c.lArgs[0].sPath, ""));
            if (i >= 0) {
                TFsOp op{TFsOp::kTruncate};
                op.iInode = i;
                op.liOffset = std::uint64_t(c.lArgs[1].oi.value_or(0));
                // Keeps the size right for later appends: after a file of 100 bytes is cut to 40,
                // the next append goes to offset 40.
                m_sizes[i] = op.liOffset;
                Add(op, c);
            }
        } else if (n == "fsync" || n == "fdatasync") {
            const TFd* f = pFd(p, c.lArgs[0]);
            if (f && f->iInode >= 0) {
                TFsOp op{TFsOp::kSync};
                op.iInode = f->iInode;
                Add(op, c);
            } else if (f && f->boFolder) {
                TFsOp op{TFsOp::kDirSync};
                op.sPath = f->sPath;
                Add(op, c);
            }
        } else if (n == "link" || n == "linkat") {
            OnLink(p, c);
        } else if (n == "rename" || n == "renameat" || n == "renameat2") {
            const bool boAt = n != "rename";
            // The *at form has a folder descriptor before each path: the paths are arguments 1 and
            // 3, their folders 0 and 2. Plain rename has the paths at 0 and 1.
            const std::string sFrom = sResolve(p, c.lArgs[boAt ? 1 : 0].sPath, boAt ? c.lArgs[0].sPath : "");
            const std::string sTo = sResolve(p, c.lArgs[boAt ? 3 : 1].sPath, boAt ? c.lArgs[2].sPath : "");
            const bool boFrom = boTracked(sFrom, m_lsFolders), boTo = boTracked(sTo, m_lsFolders);
            if (!boFrom && !boTo)
                return;
            // Such a rename would bring in a file of unknown content or take one out of sight, and
            // the model has no operation for either.
            if (boFrom != boTo)
                throw std::runtime_error("trace line " + std::to_string(c.iLine) +
                                         ": a rename between a followed and an unfollowed name");
            TFsOp op{TFsOp::kRename};
            op.sFrom = sFrom;
            op.sPath = sTo;
            // Looked up before the old name is erased. If sTo already led to another file, it now
            // leads to this one.
            op.iInode = iInodeOfName(sFrom);
            m_names[sTo] = op.iInode;
            m_names.erase(sFrom);
            Add(op, c);
        } else if (n == "unlink" || n == "unlinkat") {
            const bool boAt = n == "unlinkat";
            const std::string s = sResolve(p, c.lArgs[boAt ? 1 : 0].sPath, boAt ? c.lArgs[0].sPath : "");
            if (!boTracked(s, m_lsFolders))
                return;
            TFsOp op{TFsOp::kUnlink};
            op.sPath = s;
            // Needs the name still in m_names, so it comes before the erase. The size stays in
            // m_sizes, because an open descriptor can go on writing to the unlinked file.
            op.iInode = iInodeOfName(s);
            m_names.erase(s);
            Add(op, c);
        }
    }

    // Moves the recording out, so call it once, after the last call was taken.
    TRecording Take() { return std::move(m_r); }

private:
    // The table sits behind a shared pointer so that threads can hold the same one; copying a
    // TProc shares it, and a separate table takes an explicit copy.
    struct TProc {
        std::shared_ptr<TFdTable> fds = std::make_shared<TFdTable>();
        std::string sCwd;
    };

    TProc& Proc(int iPid)
    {
        auto it = m_procs.find(iPid);
        if (it == m_procs.end()) {
            // The first process, or a thread whose first call came before its clone
            // returned in the parent: it shares the first process's descriptors.
            TProc p;
            if (!m_procs.empty())
                p = m_procs.begin()->second;
            else
                p.sCwd = m_sRootCwd;
            it = m_procs.emplace(iPid, p).first;
        }
        // The reference stays good when more processes are added, as std::map does not move its
        // elements; Take holds one while it inserts a child.
        return it->second;
    }

    // Makes a path absolute and plain, so that it can be compared as text with the followed
    // folders and the keys of m_names. "../b/x" against "/a/c" gives "/a/b/x". An absolute path
    // ignores sDirPath, and an empty sDirPath means the process's working folder. The work is on
    // the text alone; symbolic links are not followed.
    std::string sResolve(const TProc& p, const std::string& sPath, const std::string& sDirPath) const
    {
        fs::path r(sPath);
        if (r.is_relative())
            r = fs::path(sDirPath.empty() ? p.sCwd : sDirPath) / r;
        r = r.lexically_normal();
        if (!r.has_filename() && r.has_parent_path()) // "/a/b/." is the folder "/a/b"
            r = r.parent_path();
        return r.string();
    }

    const TFd* pFd(const TProc& p, const TArg& a) const
    {
        // An argument without a number looks up -1, which no table holds, since failed calls
        // return before anything is entered.
        const auto it = p.fds->find(a.oi.value_or(-1));
        return it == p.fds->end() ? nullptr : &it->second;
    }
    // -1 stands both for an unknown descriptor and for one open on a file that is not followed;
    // callers treat the two alike.
    int iInodeOfFd(const TProc& p, const TArg& a) const
    {
        const TFd* f = pFd(p, a);
        return f ? f->iInode : -1;
    }
    int iInodeOfName(const std::string& sPath) const
    {
        const auto it = m_names.find(sPath);
        return it == m_names.end() ? -1 : it->second;
    }

    void Add(TFsOp op, const TCall& c)
    {
        // With several names for one file the last in map order is taken. A file without a name
        // keeps an empty path.
        if (op.sPath.empty() && op.iInode >= 0) // named for the report: the file it is now
            for (const auto& [sName, i] : m_names)
                if (i == op.iInode)
                    op.sPath = sName;
        op.iTraceLine = c.iLine;
        m_r.lOps.push_back(std::move(op));
    }

    void OnOpen(TProc& p, const TCall& c)
    {
        const bool boAt = c.sName == "openat";
        const std::string sGiven = c.lArgs[boAt ? 1 : 0].sPath;
        // creat has no flags argument; these are the flags it stands for, so the code below needs
        // no case of its own.
        const std::string sFlags =
            c.sName == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : c.lArgs[boAt ? 2 : 1].sText;
        const std::string sPath = sResolve(p, sGiven, boAt ? c.lArgs[0].sPath : "");
        // Entered in the table whether followed or not, so a descriptor number used again does not
        // keep pointing to an earlier file.
        TFd f;
        f.sPath = sPath;
        f.boAppend = sFlags.find("O_APPEND") != std::string::npos;
        // Comes before the test for a folder: an O_TMPFILE open names the folder the file is made
        // in, and would otherwise pass for an open of that folder.
        if (sFlags.find("O_TMPFILE") != std::string::npos) {
            if (std::find(m_lsFolders.begin(), m_lsFolders.end(), sPath) != m_lsFolders.end()) {
                TFsOp op{TFsOp::kTmpFile};
                op.iInode = f.iInode = m_nInodes++;
                op.sPath = sPath;
                m_sizes[f.iInode] = 0;
                Add(op, c);
            }
        } else if (std::find(m_lsFolders.begin(), m_lsFolders.end(), sPath) != m_lsFolders.end()) {
            f.boFolder = true;
        } else if (boTracked(sPath, m_lsFolders)) {
            f.iInode = iInodeOfName(sPath);
            if (f.iInode < 0) {
                // Without O_CREAT the file must have existed already, so initial and the trace do
                // not belong together.
                if (sFlags.find("O_CREAT") == std::string::npos)
                    throw std::runtime_error("trace line " + std::to_string(c.iLine) + ": " + sPath +
                                             " opened, but the model holds no such file");
                TFsOp op{TFsOp::kCreate};
                op.iInode = f.iInode = m_nInodes++;
                op.sPath = sPath;
                m_names[sPath] = f.iInode;
                m_sizes[f.iInode] = 0;
                // Emptying a known file changes its data and is recorded as a truncate; a file
                // just created is empty anyway.
                Add(op, c);
            } else if (sFlags.find("O_TRUNC") != std::string::npos) {
                TFsOp op{TFsOp::kTruncate};
                op.iInode = f.iInode;
                m_sizes[f.iInode] = 0;
                Add(op, c);
            }
        }
        (*p.fds)[c.iResult] = f;
    }

    void OnWrite(TProc& p, const TCall& c)
    {
        const long long iFd = c.lArgs[0].oi.value_or(-1);
        const std::string& sBytes = c.lArgs[1].sPath;
        // Just the bytes the call reports as written: a write of 100 bytes that returns 60 puts
        // the first 60 in the model.
        const std::string sDone = sBytes.substr(0, std::size_t(c.iResult));
        const auto it = p.fds->find(iFd);
        // A descriptor the trace never showed being opened, such as an inherited standard output,
        // is not in the table; its path then comes from the argument itself.
        if (it == p.fds->end() || it->second.iInode < 0) {
            // Standard output: the records the run said it took.
            const std::string sOutPath = it == p.fds->end() ? c.lArgs[0].sPath : it->second.sPath;
            if (iFd == 1 || sOutPath.rfind("pipe:", 0) == 0) {
                std::size_t i = 0;
                for (std::size_t j; (j = sDone.find('\n', i)) != std::string::npos; i = j + 1) {
                    const std::string sLine = sDone.substr(i, j - i);
                    // The prefix is eight characters long, so "Record: abc" reports "abc".
                    // BuildCrashStates then looks for that text, followed by "\r\n", in the files.
                    // A line counts if its '\n' is in this same write.
                    if (sLine.rfind("Record: ", 0) == 0) {
                        TFsOp op{TFsOp::kReport};
                        op.sBytes = sLine.substr(8);
                        Add(op, c);
                    }
                }
            }
            return;
        }
        TFd& f = it->second;
        TFsOp op{TFsOp::kWrite};
        op.iInode = f.iInode;
        op.sBytes = sDone;
        // pwrite64 carries its offset as the fourth argument, an append goes to the current end,
        // and another write to the descriptor's position. Appending 30 bytes to a file of 120
        // gives offset 120, and then size and position 150.
        if (c.sName == "pwrite64")
            op.liOffset = std::uint64_t(c.lArgs[3].oi.value_or(0));
        else if (f.boAppend)
            op.liOffset = m_sizes[f.iInode];
        else
            op.liOffset = f.liPos;
        if (c.sName == "write")
            f.liPos = op.liOffset + sDone.size();
        // Writing inside the file must not shrink it: with size 100, 10 bytes at 20 leave it at
        // 100, and 20 bytes at 90 make it 110.
        m_sizes[f.iInode] = std::max(m_sizes[f.iInode], op.liOffset + sDone.size());
        for (std::size_t i = 0, j; (j = sDone.find("\r\n", i)) != std::string::npos; i = j + 2)
            m_r.lsLinesWritten.push_back(sDone.substr(i, j - i));
        Add(op, c);
    }

    void OnLink(TProc& p, const TCall& c)
    {
        const bool boAt = c.sName == "linkat";
        const std::string sOld = c.lArgs[boAt ? 1 : 0].sPath;
        const std::string sNew = sResolve(p, c.lArgs[boAt ? 3 : 1].sPath, boAt ? c.lArgs[2].sPath : "");
        if (!boTracked(sNew, m_lsFolders))
            return;
        int iInode = -1;
        // A file opened with O_TMPFILE has no name to link from, so it is linked through its
        // descriptor: for "/proc/self/fd/5" the "5" is looked up in the caller's table.
        if (sOld.rfind("/proc/", 0) == 0 && sOld.find("/fd/") != std::string::npos)
            iInode = iInodeOfFd(p, ArgOf(sOld.substr(sOld.rfind('/') + 1)));
        else
            iInode = iInodeOfName(sResolve(p, sOld, boAt ? c.lArgs[0].sPath : ""));
        if (iInode < 0)
            throw std::runtime_error("trace line " + std::to_string(c.iLine) + ": a link to " + sNew +
                                     " of a file the model does not hold");
        TFsOp op{TFsOp::kLink};
        op.iInode = iInode;
        op.sPath = sNew;
        // Adds a name and keeps any the file already has, so several names may lead to one inode.
        m_names[sNew] = iInode;
        Add(op, c);
    }

    std::vector<std::string> m_lsFolders;
    std::string m_sRootCwd;
    std::map<int, TProc> m_procs;
    std::map<std::string, int> m_names;
    // By inode, not by name, so that a file without a name has a size too; it gives the offset of
    // appends.
    std::map<int, std::uint64_t> m_sizes;
    // The next free number. Numbers are not used again, so an operation on a deleted file cannot
    // be mistaken for one on a newer file.
    int m_nInodes = 0;
    TRecording m_r;
};

} // namespace

TRecording ParseTrace(const std::string& sTraceFile, const std::vector<std::string>& lsFolders,
                      const std::string& sWorkingFolder, const TFileSet& initial)
{
    std::ifstream in(sTraceFile, std::ios::binary);
    if (!in)
        throw std::runtime_error("no trace at " + sTraceFile);
    TParser parser(lsFolders, sWorkingFolder, initial);
    // The process id is key enough, as a thread waits in one system call at a time.
    std::map<int, std::string> mUnfinished; // pid -> the start of a call still running
    std::string sLine;
    int iLine = 0;
    while (std::getline(in, sLine)) {
        ++iLine;
        std::size_t i = 0;
        while (i < sLine.size() && std::isdigit(static_cast<unsigned char>(sLine[i])))
            ++i;
        if (i == 0)
            continue;
        const int iPid = std::stoi(sLine.substr(0, i));
        if (const std::size_t iU = sLine.rfind(" <unfinished ...>"); iU != std::string::npos) {
            mUnfinished[iPid] = sLine.substr(0, iU);
            continue;
        }
        std::size_t iR = i; // the call's start, past the process id and its padding
        while (iR < sLine.size() && sLine[iR] == ' ')
            ++iR;
        if (sLine.compare(iR, 5, "<... ") == 0) {
            const std::size_t iEnd = sLine.find(" resumed>", iR);
            const auto it = mUnfinished.find(iPid);
            if (iEnd == std::string::npos || it == mUnfinished.end())
                continue;
            // The 9 is the length of " resumed>". "12 fsync(3" and "12 <... fsync resumed>) = 0"
            // join to "12 fsync(3) = 0". The call is taken here, where it returned, so a sync
            // counts from its completion and not from its start.
            sLine = it->second + sLine.substr(iEnd + 9);
            mUnfinished.erase(it);
        }
        if (const std::optional<TCall> oc = oCallOf(sLine, iLine))
            parser.Take(*oc);
    }
    return parser.Take();
}
