/*
 * Moves buffered lines into the data-log file and, when that fails, saves them elsewhere and words
 * the message. AppendToDataLog opens the file and lets FlushLines drain the queue, which gives up
 * a line only after it is written, so a failed write leaves the rest in order. DataLogRecordsIn
 * reduces such a rest to the lines worth keeping, RescueLines tries folder after folder for them,
 * and sCloseFlushFailureMsg reports the result.
 */
#include "files/DataLog.h"

#include "files/TextFileNS4.h"

#include <filesystem>
#include <memory>

std::vector<std::string> DataLogNoticeLines(const std::string& sFileName)
{
    return {sFileName + " did not exist when", "GX512 launched, so program created this.",
            "It started as an empty file, but would ", "have acquired headings and data soon.", "---"};
}

std::string sDataLogStillMissingMsg(const std::string& sFileName)
{
    return "The file you were trying to access does not exist yet. The routine FileOpenRewriteOrAppendNS4 "
           "needs to be expanded. The application cannot proceed unless you first create that file by hand, "
           "and then restart application. Will close when you click \"OK\". The file's name: " +
           sFileName;
}

// The match is exact, so a heading line with blanks around it counts as a record unless it was
// trimmed first.
bool boIsRunHeadingLine(std::string_view sLine)
{
    return sLine == kRunHeadingLines[0] || sLine == kRunHeadingLines[1];
}

std::string sTrimDataLogLine(std::string_view sLine)
{
    // Without the cast, a platform with signed char would see bytes above 127 as negative and cut
    // UTF-8 letters off the ends.
    auto boDrop = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t iFirst = 0;
    std::size_t iEnd = sLine.size();
    while (iFirst < iEnd && boDrop(sLine[iFirst]))
        ++iFirst;
    while (iEnd > iFirst && boDrop(sLine[iEnd - 1]))
        --iEnd;
    return std::string(sLine.substr(iFirst, iEnd - iFirst));
}

void FlushLines(TLineQueue& buf, const std::function<void(const std::string&)>& writeLine, bool boTrimEnds,
                bool boSkipEmptyLines)
{
    while (buf.count() > 0) {
        std::string s = buf.sFront();
        if (boTrimEnds)
            s = sTrimDataLogLine(s);
        if (!boSkipEmptyLines || !s.empty())
            writeLine(s);
        // Popped last, so that a line whose write throws is still at the front. Skipped lines are
        // popped too, or the loop would never end.
        buf.PopFront();
    }
}

void AppendToDataLog(const std::string& sPath, TLineQueue& buf)
{
    std::unique_ptr<TTextFileNS4> df;
    if (!std::filesystem::exists(sPath)) {
        // False when another program made the file meanwhile: it is then appended to.
        boCreateTextFileWithLines(sPath, DataLogNoticeLines(ksDataLogFileName));
    }
    df = std::make_unique<TTextFileNS4>(sPath);
    // A buffer of nothing but blank lines writes nothing, and the sync is then spared.
    bool boWroteLines = false;
    FlushLines(
        buf,
        [&](const std::string& s) {
            df->WriteLine(s);
            boWroteLines = true;
        },
        true, true);
    if (boWroteLines)
        df->Sync();
    df->Close();
}

// Uses the same trimming and empty test as the flush in AppendToDataLog, so counts and rescued
// lines match what the file would have received.
std::vector<std::string> DataLogRecordsIn(const std::vector<std::string>& lsBuffer)
{
    std::vector<std::string> ls;
    for (const std::string& sLine : lsBuffer)
        if (std::string s = sTrimDataLogLine(sLine); !s.empty())
            ls.push_back(std::move(s));
    return ls;
}

std::string sRescueFileName(const std::string& sStamp)
{
    return "DtLgGX512-unsaved-" + sStamp + ".txt";
}

namespace {

namespace fs = std::filesystem;

constexpr int kRescueNamesPerFolder = 100;

// Appends the rescue file in sFolder to r; false, with the reason in r, when it fails.
bool boRescueInto(const std::vector<std::string>& lsLines, const fs::path& pFolder, const std::string& sStamp,
                  TRescueResult& r)
{
    try {
        // A false return means the name is taken, and the next number is tried. For the stamp
        // "20190305-100705" the second name is "DtLgGX512-unsaved-20190305-100705-2.txt", and the
        // last ends in "-100.txt".
        for (int i = 1; i <= kRescueNamesPerFolder; ++i) {
            const std::string sName =
                i == 1 ? sRescueFileName(sStamp) : sRescueFileName(sStamp + "-" + std::to_string(i));
            const fs::path p = pFolder / sName;
            if (boCreateTextFileWithLines(p.string(), lsLines)) {
                r.sPath = p.string();
                return true;
            }
        }
        r.lsFailures.push_back("every rescue file name in \"" + pFolder.string() + "\" is taken");
    } catch (const std::exception& e) {
        // An exception gives up this folder only: the reason is kept, and the false below sends
        // RescueLines on to the next one.
        r.lsFailures.push_back(e.what());
    } catch (...) {
        r.lsFailures.push_back("unknown error in \"" + pFolder.string() + "\"");
    }
    return false;
}

} // namespace

TRescueResult RescueLines(const std::vector<std::string>& lsLines, const std::vector<std::string>& lsFolders,
                          const std::string& sStamp) noexcept
{
    TRescueResult r;
    try {
        std::vector<fs::path> lpTried;
        for (const std::string& sFolder : lsFolders) {
            // A relative folder needs the working folder, which may have been removed: that
            // folder is then passed over, and the next one tried.
            std::error_code ec;
            // The form with an error code reports a missing working folder instead of throwing,
            // which would end the whole loop.
            fs::path p = fs::absolute(sFolder.empty() ? fs::path(".") : fs::path(sFolder), ec);
            if (ec) {
                r.lsFailures.push_back("the folder \"" + (sFolder.empty() ? std::string(".") : sFolder) +
                                       "\" cannot be found: " + ec.message());
                continue;
            }
            // Brings different spellings to one form for the comparison below. With "/a/b" as the
            // working folder, "." becomes "/a/b/.", then "/a/b/", and loses its last slash in the
            // next step.
            p = p.lexically_normal();
            if (!p.has_filename())
                p = p.parent_path(); // "/a/b/" and "/a/b" are one folder
            bool boSeen = false;
            for (const fs::path& q : lpTried)
                boSeen = boSeen || q == p;
            // A folder already tried refused the lines, so a second try would just repeat its
            // reason in the list.
            if (boSeen)
                continue;
            lpTried.push_back(p);
            // The first folder that takes the lines ends the search; reasons from folders before
            // it stay in lsFailures beside the path.
            if (boRescueInto(lsLines, p, sStamp, r))
                return r;
        }
    } catch (...) {
        r.lsFailures.push_back("the rescue failed for want of memory");
    }
    return r;
}

std::string sUnwrittenLinesMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy)
{
    std::size_t nHeadings = 0;
    for (const std::string& sLine : lsUnwritten)
        nHeadings += boIsRunHeadingLine(sLine) ? 1 : 0;
    const std::size_t nRecords = lsUnwritten.size() - nHeadings;
    const auto sCount = [](std::size_t n, const char* sOne, const char* sMany) {
        return std::to_string(n) + (n == 1 ? sOne : sMany);
    };
    std::string sWhat;
    // Records are left out only when there are headings to name instead. Two headings and one
    // record give "1 record and 2 heading lines", two headings alone "2 heading lines", and an
    // empty list "0 records".
    if (nRecords > 0 || nHeadings == 0)
        sWhat = sCount(nRecords, " record", " records");
    if (nHeadings > 0)
        sWhat += (sWhat.empty() ? "" : " and ") + sCount(nHeadings, " heading line", " heading lines");
    return sWhat + " could not be written to the data-log file \"" + ksDataLogFileName + "\".\nWhy: " + sWhy;
}

std::string sCloseFlushFailureMsg(const std::vector<std::string>& lsUnwritten, const std::string& sWhy,
                                  const TRescueResult& rescue)
{
    std::string s = sUnwrittenLinesMsg(lsUnwritten, sWhy);
    // An empty path is the sign that no folder took the lines; the reasons then follow one per
    // line, in the order the folders were tried.
    if (!rescue.sPath.empty()) {
        s += "\nThey were saved in \"" + rescue.sPath +
             "\". Add them to the data-log file by hand to keep the log complete.";
    } else {
        s += "\nThey could not be saved in a rescue file either, and are lost:";
        for (const std::string& sFailure : rescue.lsFailures)
            s += "\n" + sFailure;
    }
    return s;
}
