#include "tests/crash/CrashStates.h"

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

std::string sFolderOf(const std::string& sPath)
{
    return fs::path(sPath).parent_path().string();
}

void ApplyData(std::string& s, const TFsOp& op)
{
    if (op.kind == TFsOp::kTruncate) {
        s.resize(std::size_t(op.liOffset));
    } else if (op.kind == TFsOp::kWrite) {
        if (s.size() < op.liOffset + op.sBytes.size())
            s.resize(std::size_t(op.liOffset + op.sBytes.size()));
        s.replace(std::size_t(op.liOffset), op.sBytes.size(), op.sBytes);
    }
}

// The model as the run goes: what the program sees, and what a strict disk holds.
struct TModel {
    std::map<int, std::string> content, durable;
    std::map<std::string, int> names, durableNames;
    std::map<int, std::vector<TFsOp>> pendingData;          // since the file's last sync
    std::map<std::string, std::vector<TFsOp>> pendingNames; // per folder, since its last sync

    void Apply(const TFsOp& op)
    {
        switch (op.kind) {
        case TFsOp::kCreate:
            content[op.iInode];
            names[op.sPath] = op.iInode;
            pendingNames[sFolderOf(op.sPath)].push_back(op);
            break;
        case TFsOp::kTmpFile:
            content[op.iInode];
            break;
        case TFsOp::kWrite:
        case TFsOp::kTruncate:
            ApplyData(content[op.iInode], op);
            pendingData[op.iInode].push_back(op);
            break;
        case TFsOp::kSync:
            durable[op.iInode] = content[op.iInode];
            pendingData.erase(op.iInode);
            break;
        case TFsOp::kDirSync: {
            for (auto it = durableNames.begin(); it != durableNames.end();)
                it = sFolderOf(it->first) == op.sPath ? durableNames.erase(it) : std::next(it);
            for (const auto& [sName, i] : names)
                if (sFolderOf(sName) == op.sPath)
                    durableNames[sName] = i;
            pendingNames.erase(op.sPath);
            break;
        }
        case TFsOp::kLink:
            names[op.sPath] = op.iInode;
            pendingNames[sFolderOf(op.sPath)].push_back(op);
            break;
        case TFsOp::kRename:
            names.erase(op.sFrom);
            names[op.sPath] = op.iInode;
            pendingNames[sFolderOf(op.sPath)].push_back(op);
            if (sFolderOf(op.sFrom) != sFolderOf(op.sPath))
                pendingNames[sFolderOf(op.sFrom)].push_back(op);
            break;
        case TFsOp::kUnlink:
            names.erase(op.sPath);
            pendingNames[sFolderOf(op.sPath)].push_back(op);
            break;
        case TFsOp::kReport:
            break;
        }
    }

    // The files under the names n, each with the bytes data gives it.
    static TFileSet Files(const std::map<std::string, int>& n, const std::function<std::string(int)>& data)
    {
        TFileSet m;
        for (const auto& [sName, i] : n)
            m[sName] = data(i);
        return m;
    }
    std::string sDurable(int i) const
    {
        const auto it = durable.find(i);
        return it == durable.end() ? std::string() : it->second;
    }
};

// Whether a file of files holds sRecord as a whole line, or as the end of one after a space
// (a framed line of the journal: its check and length, then the record).
bool boHoldsRecord(const TFileSet& files, const std::string& sRecord)
{
    const std::string sLine = sRecord + "\r\n";
    for (const auto& [sName, sBytes] : files)
        for (std::size_t i = sBytes.find(sLine); i != std::string::npos; i = sBytes.find(sLine, i + 1))
            if (i == 0 || sBytes[i - 1] == '\n' || sBytes[i - 1] == ' ')
                return true;
    return false;
}

} // namespace

TCrashStates BuildCrashStates(const TRecording& rec)
{
    TModel m;
    int iInode = 0;
    for (const auto& [sPath, sBytes] : rec.initial) {
        m.content[iInode] = m.durable[iInode] = sBytes;
        m.names[sPath] = m.durableNames[sPath] = iInode;
        ++iInode;
    }
    TCrashStates r;
    std::map<TFileSet, std::size_t> mSeen; // a state -> its place in r.lStates
    std::set<std::string> setReported;
    TFileSet killed; // the files as the program left them at the cut
    // Owed at a cut: what the program reported and had put in a file by then. A record it
    // holds only in memory (the journal full too) a kill would lose as well.
    const auto setOwed = [&] {
        std::set<std::string> set;
        for (const std::string& s : setReported)
            if (boHoldsRecord(killed, s))
                set.insert(s);
        return set;
    };
    auto add = [&](TFileSet files, std::size_t iCut, std::string sHow) {
        ++r.nStatesMade;
        const auto [it, boNew] = mSeen.emplace(std::move(files), r.lStates.size());
        if (boNew) {
            r.lStates.push_back({it->first, setOwed(), iCut, std::move(sHow), {iCut}});
            return;
        }
        TCrashState& s = r.lStates[it->second];
        const std::set<std::string> setMore = setOwed();
        s.setOwed.insert(setMore.begin(), setMore.end());
        s.iCut = iCut;
        s.sHow = std::move(sHow);
        s.setCuts.insert(iCut);
    };

    for (std::size_t iCut = 0; iCut <= rec.lOps.size(); ++iCut) {
        if (iCut > 0) {
            const TFsOp& op = rec.lOps[iCut - 1];
            m.Apply(op);
            if (op.kind == TFsOp::kReport)
                setReported.insert(op.sBytes);
        }
        ++r.nCuts;
        const auto durableData = [&m](int i) { return m.sDurable(i); };
        const TFileSet persisted = TModel::Files(m.durableNames, durableData);
        killed = TModel::Files(m.names, [&m](int i) { return m.content[i]; });
        r.lsetOwedAt.push_back(setOwed());
        // Which of them a file holds as of its last sync, whether or not a name on the disk
        // leads to it: tells a lost name from data never synced.
        TFileSet synced;
        for (const auto& [i, sBytes] : m.durable)
            synced[std::to_string(i)] = sBytes;
        std::set<std::string> setSynced;
        for (const std::string& s : r.lsetOwedAt.back())
            if (boHoldsRecord(synced, s))
                setSynced.insert(s);
        r.lsetSyncedAt.push_back(std::move(setSynced));
        add(persisted, iCut, "persisted only");
        add(killed, iCut, "all of it, as a kill leaves it");

        // One name operation of a folder on its own.
        for (const auto& [sFolder, lOps] : m.pendingNames)
            for (const TFsOp& op : lOps) {
                std::map<std::string, int> n = m.durableNames;
                if (op.kind == TFsOp::kUnlink) {
                    n.erase(op.sPath);
                } else if (op.kind == TFsOp::kRename) {
                    n.erase(op.sFrom);
                    n[op.sPath] = op.iInode;
                } else {
                    n[op.sPath] = op.iInode;
                }
                add(TModel::Files(n, durableData), iCut, "persisted, and then " + op.sShort());
            }

        // One file's unsynced writes up to one of them, whole or torn.
        for (const auto& [iFile, lOps] : m.pendingData) {
            std::vector<std::string> lsNames;
            for (const auto& [sName, i] : m.durableNames)
                if (i == iFile)
                    lsNames.push_back(sName);
            if (lsNames.empty())
                continue; // no name on the disk: its bytes cannot be found
            // The first, the middle and the last of them: enough to tear the file at the
            // start, inside and at the end of a flush, and a bound on a long flush's states.
            const std::set<std::size_t> setAt{0, lOps.size() / 2, lOps.size() - 1};
            std::string s = m.sDurable(iFile);
            for (std::size_t j = 0; j < lOps.size(); ApplyData(s, lOps[j++])) {
                const TFsOp& op = lOps[j];
                if (setAt.count(j) == 0)
                    continue;
                if (op.kind == TFsOp::kWrite && op.sBytes.size() > 1) {
                    TFsOp half = op;
                    half.sBytes.resize(op.sBytes.size() / 2);
                    std::string sTorn = s;
                    ApplyData(sTorn, half);
                    TFileSet f = persisted;
                    for (const std::string& sName : lsNames)
                        f[sName] = sTorn;
                    add(std::move(f), iCut, "persisted, and then half of " + op.sShort());
                }
                std::string sWhole = s;
                ApplyData(sWhole, op);
                TFileSet f = persisted;
                for (const std::string& sName : lsNames)
                    f[sName] = sWhole;
                add(std::move(f), iCut, "persisted, and then up to " + op.sShort());
            }
        }
    }
    return r;
}
