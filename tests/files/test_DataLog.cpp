/*
 * Tests the data log from the trimming of one line to the rescue of lines that a flush could not
 * write. The pure functions run on tables of cases, while the file handle, the rescue and the
 * guarded save work on real files in a temporary folder. Real faults come from immutable files or
 * folders and from a file-size limit, held by objects whose scope decides how long the fault
 * lasts. Relative names resolve in the folder of TTempWorkDir, so that object has to exist before
 * a test touches a file.
 */
#include "files/DataLog.h"
#include "files/TextFileNS4.h"
#include "files/WriteTests.h"
#include "tests/common/FileFaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it reads
// that folder, so the number includes it; only comparing two results tells whether a descriptor
// leaked.
int iOpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// ---- Trimming ----

struct TTrimCase {
    std::string sIn;
    std::string sOut;
};

void PrintTo(const TTrimCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.sIn) << " -> " << ::testing::PrintToString(c.sOut);
}

class DataLogTrim : public ::testing::TestWithParam<TTrimCase> {};

// The limit is code 32 by value, not a notion of white space: 0x7F and 0xA0 stay even at the ends,
// and spaces between other characters are kept.
TEST_P(DataLogTrim, DropsCodes0To32AtBothEndsOnly)
{
    EXPECT_EQ(sTrimDataLogLine(GetParam().sIn), GetParam().sOut);
}

// In the fourth case 0x1F survives although its code is below 32, because the 0x7F after it ends
// the trimming from the right. The case with zero bytes passes its length of 3, since a plain
// literal would end at its first zero byte and test an empty string. The 0xA0 case catches a
// comparison on signed char, where that byte is negative and would count as below 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataLogTrim,
    ::testing::Values(TTrimCase{"  12,5  ", "12,5"}, TTrimCase{"      ", ""}, TTrimCase{"", ""},
                      TTrimCase{"\t\r\n\x01 a b \x1f\x7f", "a b \x1f\x7f"},
                      TTrimCase{std::string("\0x\0", 3), "x"}, TTrimCase{"\xA0x\xA0", "\xA0x\xA0"},
                      TTrimCase{"19305k07-053,0,255,0512, +215", "19305k07-053,0,255,0512, +215"}));

// The file name is put into the first line only, and the space at the end of the third line is
// part of the expected text.
TEST(DataLogNotice, FiveLinesNamingTheFile)
{
    EXPECT_THAT(DataLogNoticeLines("DtLgGX512.txt"),
                ElementsAre("DtLgGX512.txt did not exist when", "GX512 launched, so program created this.",
                            "It started as an empty file, but would ",
                            "have acquired headings and data soon.", "---"));
}

// ---- The flush loop ----

class TDequeQueue : public TLineQueue {
public:
    // An in-memory queue to flush from. sFront and PopFront pass straight to the deque, which must
    // not be empty then, so the caller has to check count first. m_dq is public so that a test can
    // see which lines are left.
    explicit TDequeQueue(std::deque<std::string> dq) : m_dq(std::move(dq)) {}
    int count() const override { return int(m_dq.size()); }
    std::string sFront() const override { return m_dq.front(); }
    void PopFront() override { m_dq.pop_front(); }
    std::deque<std::string> m_dq;
};

struct TFlagCase {
    bool boTrim;
    bool boSkip;
    std::vector<std::string> lsWritten;
};

void PrintTo(const TFlagCase& c, std::ostream* os)
{
    *os << "trim " << c.boTrim << ", skip empty " << c.boSkip;
}

class FlushLinesFlags : public ::testing::TestWithParam<TFlagCase> {};

// Lines that are skipped must leave the buffer too: it ends empty for each pair of flags, even
// where fewer lines are written than were queued.
TEST_P(FlushLinesFlags, WritesInBufferOrderAndEmptiesTheBuffer)
{
    TDequeQueue q({"  a ", "   ", "", "b"});
    std::vector<std::string> lsWritten;
    FlushLines(
        q, [&](const std::string& s) { lsWritten.push_back(s); }, GetParam().boTrim, GetParam().boSkip);
    EXPECT_EQ(lsWritten, GetParam().lsWritten);
    EXPECT_TRUE(q.m_dq.empty());
}

// Trimming comes before the check for emptiness. With both flags on, "   " becomes "" and is
// dropped; with skipping alone it still has three characters and is written, and only the line
// that was "" from the start is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, FlushLinesFlags,
                         ::testing::Values(TFlagCase{true, true, {"a", "b"}},
                                           TFlagCase{true, false, {"a", "", "", "b"}},
                                           TFlagCase{false, true, {"  a ", "   ", "b"}},
                                           TFlagCase{false, false, {"  a ", "   ", "", "b"}}));

// A line may leave the buffer only after its write has succeeded. Here "1" and "2" are written and
// removed and " " is trimmed to nothing and removed, then "3" throws while it is still at the
// front, so "3" and "4" wait for a later flush in their old order.
TEST(FlushLines, AFailingLineAndAllLaterOnesStayInTheBuffer)
{
    TDequeQueue q({"1", " ", "2", "3", "4"});
    std::vector<std::string> lsWritten;
    auto write = [&](const std::string& s) {
        if (s == "3")
            throw std::runtime_error("disk full");
        lsWritten.push_back(s);
    };
    EXPECT_THROW(FlushLines(q, write, true, true), std::runtime_error);
    EXPECT_THAT(lsWritten, ElementsAre("1", "2"));
    EXPECT_THAT(q.m_dq, ElementsAre("3", "4"));
}

// Gives the same lines that FlushLines writes with both flags on, so what counts as a record
// agrees with what reaches the file.
TEST(DataLogRecordsIn, TrimmedNonEmptyLines)
{
    EXPECT_THAT(DataLogRecordsIn({" a ", "  ", "", "\tb"}), ElementsAre("a", "b"));
}

// ---- The file handle, against real faults ----

class TextFileNS4Test : public ::testing::Test {
protected:
    // Made anew for each test, so every test starts in an empty folder of its own.
    TTempWorkDir dir;
    const std::string sName = "DtLgGX512.txt";
};

TEST_F(TextFileNS4Test, AppendsAfterTheLastByteWithCrLf)
{
    WriteFileBytes(QStringLiteral("DtLgGX512.txt"),
                   "old"); // no line end: appending must not add one of its own
    TTextFileNS4 df(sName);
    df.WriteLine("a");
    df.WriteLine("");
    df.Close();
    // Closing twice must neither throw nor add bytes to the file.
    df.Close();
    EXPECT_EQ(ReadFileBytes(QStringLiteral("DtLgGX512.txt")), "olda\r\n\r\n");
}

struct TOpenFailCase {
    const char* sLabel;
    bool boFileExists;
    bool boImmutable;
    std::string sReason; // the system's text, in the user's language
};

void PrintTo(const TOpenFailCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class TextFileNS4OpenFails : public ::testing::TestWithParam<TOpenFailCase> {};

// Opening for appending must not create a missing file, so the existence check at the end expects
// the same state as before. Where the file exists, its bytes must be untouched as well.
TEST_P(TextFileNS4OpenFails, ThrowsNamingFileAndReasonAndChangesNothing)
{
    TTempWorkDir dir;
    const TOpenFailCase& c = GetParam();
    if (c.boFileExists)
        WriteFileBytes(QStringLiteral("DtLgGX512.txt"), "kept\r\n");
    // Declared outside the if block so that the file stays immutable through the attempt to open
    // it, and after dir so that it is destroyed while the folder still exists.
    std::unique_ptr<TImmutable> ro;
    if (c.boImmutable) {
        ro = std::make_unique<TImmutable>(dir.File(QStringLiteral("DtLgGX512.txt")));
        GX_SKIP_IF_NOT_MADE(*ro);
    }
    // Counted after the fault is set up, so that a difference later can come only from the failed
    // constructor.
    const int nFds = iOpenDescriptors();
    try {
        TTextFileNS4 df("DtLgGX512.txt");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"DtLgGX512.txt\""));
        EXPECT_THAT(e.what(), HasSubstr(c.sReason));
    }
    EXPECT_EQ(iOpenDescriptors(), nFds);
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("DtLgGX512.txt")), c.boFileExists);
    if (c.boFileExists) {
        EXPECT_EQ(ReadFileBytes(QStringLiteral("DtLgGX512.txt")), "kept\r\n");
    }
}

// An immutable file is refused with EPERM, not with the EACCES that missing permission bits give.
INSTANTIATE_TEST_SUITE_P(Cases, TextFileNS4OpenFails,
                         ::testing::Values(TOpenFailCase{"Missing", false, false, std::strerror(ENOENT)},
                                           TOpenFailCase{"ReadOnly", true, true, std::strerror(EPERM)}),
                         [](const auto& info) { return std::string(info.param.sLabel); });

// A failed write must take back the bytes that did reach the file. Otherwise the next line
// appended would be joined to the fragment "secon".
TEST_F(TextFileNS4Test, AWriteFailingPartWayLeavesNoFragmentAndReleasesTheFile)
{
    WriteFileBytes(QStringLiteral("DtLgGX512.txt"), "first\r\n"); // 7 bytes
    const int nFds = iOpenDescriptors();
    {
        // The handle lives in this inner block so that it is destroyed before the descriptors are
        // counted again.
        TTextFileNS4 df(sName);
        // Set only after the file is open. The file holds 7 bytes and the limit is 12, so 5 of the
        // 8 bytes of the new line fit before the system reports EFBIG.
        const TFileSizeLimit limit(7 + 5); // "second\r\n" stops after "secon"
        try {
            df.WriteLine("second");
            FAIL() << "wrote past the limit";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(),
                        HasSubstr(std::string("Cannot write to \"DtLgGX512.txt\": ") + std::strerror(EFBIG)));
            // The message may speak of part of a line only if a fragment stayed behind, and here
            // it was removed.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("part of a line")));
        }
    }
    EXPECT_EQ(iOpenDescriptors(), nFds);
    EXPECT_EQ(ReadFileBytes(QStringLiteral("DtLgGX512.txt")), "first\r\n");
}

// An existing file is an ordinary answer, not an error: CreateNew gives nullptr and
// boCreateTextFileWithLines gives false, without throwing. Other failures to create the file
// throw, as the test with the immutable folder shows.
TEST_F(TextFileNS4Test, CreateNewLeavesAnExistingFileAlone)
{
    WriteFileBytes(QStringLiteral("DtLgGX512.txt"), "kept");
    EXPECT_EQ(TTextFileNS4::CreateNew(sName), nullptr);
    EXPECT_FALSE(boCreateTextFileWithLines(sName, {"x"}));
    EXPECT_EQ(ReadFileBytes(QStringLiteral("DtLgGX512.txt")), "kept");
}

TEST_F(TextFileNS4Test, CreateWithLinesWritesEveryLineWithCrLf)
{
    EXPECT_TRUE(boCreateTextFileWithLines(sName, {"a", "", "b "}));
    EXPECT_EQ(ReadFileBytes(QStringLiteral("DtLgGX512.txt")), "a\r\n\r\nb \r\n");
}

TEST_F(TextFileNS4Test, CreateFailingPartWayRemovesThePartMadeFile)
{
    {
        // The first notice line alone is longer than 10 bytes, so the write fails after the file
        // has been created. The file must then go, because a later start would take it for an
        // existing log.
        const TFileSizeLimit limit(10);
        EXPECT_THROW(boCreateTextFileWithLines(sName, DataLogNoticeLines(sName)), std::runtime_error);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("DtLgGX512.txt")));
}

TEST_F(TextFileNS4Test, CreateInAFolderThatCannotBeWrittenThrows)
{
    // The immutable flag on a folder stops new entries from being made in it, so creating the file
    // fails before a byte is written.
    const TImmutable ro(dir.Path());
    GX_SKIP_IF_NOT_MADE(ro);
    try {
        boCreateTextFileWithLines(sName, {"x"});
        FAIL() << "created";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), std::string("Cannot create \"DtLgGX512.txt\": ") + std::strerror(EPERM));
    }
}

// ---- Rescue of lines a flush at close could not write ----

class RescueTest : public ::testing::Test {
protected:
    TTempWorkDir work;
    QTemporaryDir other;
    // One heading line and one record, so that a message built from them has to count the two
    // kinds apart.
    const std::vector<std::string> lsLines{"=== Defined data types:", "19305k07-053,0,255,0512"};
    const std::string sStamp = "20190305-100705";
    const std::string sFile = "DtLgGX512-unsaved-20190305-100705.txt";
};

TEST_F(RescueTest, GoesToTheFirstFolderThatTakesIt)
{
    // An empty folder name stands for the working folder, yet the path in the result is a full one
    // that a user can find.
    const TRescueResult r = RescueLines(lsLines, {"", other.path().toStdString()}, sStamp);
    EXPECT_EQ(r.sPath, QDir(work.Path()).filePath(QString::fromStdString(sFile)).toStdString());
    EXPECT_TRUE(r.lsFailures.empty());
    EXPECT_EQ(ReadFileBytes(work.File(QString::fromStdString(sFile))), sCrLf(lsLines));
}

TEST_F(RescueTest, FallsBackToTheNextFolder)
{
    const TImmutable ro(work.Path());
    GX_SKIP_IF_NOT_MADE(ro);
    const TRescueResult r = RescueLines(lsLines, {"", other.path().toStdString()}, sStamp);
    EXPECT_EQ(r.sPath, QDir(other.path()).filePath(QString::fromStdString(sFile)).toStdString());
    // A folder that refuses the file leaves its reason in lsFailures even though the rescue then
    // succeeds elsewhere.
    ASSERT_EQ(r.lsFailures.size(), 1u);
    EXPECT_THAT(r.lsFailures[0], HasSubstr(std::strerror(EPERM)));
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sPath)), sCrLf(lsLines));
}

TEST_F(RescueTest, NowhereGivesEveryReasonAndTriesAFolderOnce)
{
    const TImmutable ro(work.Path());
    GX_SKIP_IF_NOT_MADE(ro);
    // Both entries name the working folder, one as "" and one as its full path with a slash at the
    // end. They must be seen as the same place, so one failure is expected, not two.
    const TRescueResult r = RescueLines(lsLines, {"", work.Path().toStdString() + "/"}, sStamp);
    EXPECT_TRUE(r.sPath.empty());
    ASSERT_EQ(r.lsFailures.size(), 1u);
    const std::string sMsg =
        sCloseFlushFailureMsg(lsLines, "Cannot open \"DtLgGX512.txt\" for appending: X", r);
    EXPECT_THAT(
        sMsg,
        HasSubstr("1 record and 1 heading line could not be written to the data-log file \"DtLgGX512.txt\""));
    EXPECT_THAT(sMsg, HasSubstr("Why: Cannot open \"DtLgGX512.txt\" for appending: X"));
    EXPECT_THAT(sMsg, HasSubstr("could not be saved in a rescue file either"));
    EXPECT_THAT(sMsg, HasSubstr(r.lsFailures[0]));
}

// Heading lines are named as such and never counted as records.
TEST(CloseFlushFailureMsg, CountsRecordsAndHeadingLinesApart)
{
    const std::string sH0(kRunHeadingLines[0]), sH1(kRunHeadingLines[1]);
    const std::string sRec = "19305k07-053,0,255,0512, +215,0487, -012,1,    5";
    const struct {
        std::vector<std::string> lsLines;
        const char* sCount;
    } table[] = {
        {{sH0, sH1}, "2 heading lines could not be written"},
        {{sH0, sH1, sRec}, "1 record and 2 heading lines could not be written"},
        {{sH0, sH1, sRec, sRec, sH0, sH1, sRec}, "3 records and 4 heading lines could not be written"},
        {{sRec, sRec}, "2 records could not be written"},
        {{sRec}, "1 record could not be written"},
        {{sH1}, "1 heading line could not be written"},
        // Only whole heading lines are headings.
        {{sH0 + "x", "x" + sH1}, "2 records could not be written"},
    };
    // A path with no failures makes the message name the rescue file instead of saying that none
    // could be made.
    const TRescueResult saved{"/tmp/r.txt", {}};
    for (const auto& c : table) {
        const std::string sMsg = sCloseFlushFailureMsg(c.lsLines, "X", saved);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the count.
        EXPECT_EQ(sMsg.rfind(c.sCount, 0), 0u) << sMsg;
        EXPECT_THAT(sMsg, HasSubstr("\nWhy: X\nThey were saved in \"/tmp/r.txt\"."));
    }
}

// The stamp alone does not make a name unique. If the name is taken, a number starting at 2 goes
// before the extension and the earlier file keeps its bytes.
TEST_F(RescueTest, NeverReplacesAnEarlierRescueFile)
{
    WriteFileBytes(work.File(QString::fromStdString(sFile)), "earlier\r\n");
    const TRescueResult r = RescueLines(lsLines, {""}, sStamp);
    EXPECT_THAT(r.sPath, ::testing::EndsWith("DtLgGX512-unsaved-20190305-100705-2.txt"));
    EXPECT_EQ(ReadFileBytes(work.File(QString::fromStdString(sFile))), "earlier\r\n");
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(r.sPath)), sCrLf(lsLines));
}

// ---- The guarded save ----

enum class EFault {
    None,
    MissingFolder,
    ImmutableFile,
    ImmutableFolder,
    NameIsAFolder,
    EmptyName,
    FileSizeLimit
};

struct TSaveCase {
    const char* sLabel;
    EFault eFault;
    QStringList lsLines;
    bool boExpected;
    std::string sFileAfter; // for a file that was there before: its bytes afterwards
};

void PrintTo(const TSaveCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class GuardedSave : public ::testing::TestWithParam<TSaveCase> {};

// The save gives true or false and must not throw, whatever the fault. It must also leave the
// caller's list as it was and make no folder that was missing.
TEST_P(GuardedSave, ReportsOnlyThroughItsResult)
{
    TTempWorkDir dir;
    const TSaveCase& c = GetParam();
    QString sName = QStringLiteral("ScratchFileGX512.txt");
    // Both faults are held here, outside the switch, so that they last through the save. They stay
    // null in the cases that don't need them.
    std::unique_ptr<TImmutable> ro;
    std::unique_ptr<TFileSizeLimit> limit;
    switch (c.eFault) {
    case EFault::None:
        break;
    case EFault::MissingFolder:
        sName = QStringLiteral("no-such-folder/ScratchFileGX512.txt");
        break;
    case EFault::ImmutableFile:
        WriteFileBytes(sName, "before\r\n");
        ro = std::make_unique<TImmutable>(dir.File(sName));
        GX_SKIP_IF_NOT_MADE(*ro);
        break;
    case EFault::ImmutableFolder:
        ro = std::make_unique<TImmutable>(dir.Path());
        GX_SKIP_IF_NOT_MADE(*ro);
        break;
    case EFault::NameIsAFolder:
        QDir().mkdir(sName);
        break;
    case EFault::EmptyName:
        sName.clear();
        break;
    case EFault::FileSizeLimit:
        limit = std::make_unique<TFileSizeLimit>(100);
        break;
    }
    const QStringList lsBefore = c.lsLines;
    EXPECT_EQ(boTestCanSaveMemoToFile(c.lsLines, sName), c.boExpected);
    // Lifts the size limit before the results are checked; for the other faults the pointer is
    // null and this does nothing.
    limit.reset();
    EXPECT_EQ(c.lsLines, lsBefore);
    if (c.eFault == EFault::MissingFolder) {
        EXPECT_TRUE(
            QDir(dir.Path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    // sFileAfter is compared only in the cases where a file of that name must exist afterwards.
    if (c.eFault == EFault::None || c.eFault == EFault::ImmutableFile) {
        EXPECT_EQ(ReadFileBytes(dir.File(QStringLiteral("ScratchFileGX512.txt"))), c.sFileAfter);
    }
    if (c.eFault == EFault::ImmutableFolder) {
        EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("ScratchFileGX512.txt"))));
    }
}

const QStringList kScratch{QStringLiteral("Device supplying data has not been read yet.")};

// Unlike the flush, this save trims nothing and drops no empty line: "a " keeps its space and ""
// becomes a bare line end. The characters 0xB0 and 0xFF are written as one byte each, as in
// Latin-1, not as two bytes of UTF-8. In the last case 40 lines of 20 characters and a line end
// make 880 bytes against a limit of 100, so the write stops part way.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedSave,
    ::testing::Values(TSaveCase{"Saves", EFault::None, kScratch, true,
                                "Device supplying data has not been read yet.\r\n"},
                      TSaveCase{"LinesKeepTheirBytes",
                                EFault::None,
                                {QStringLiteral("a "), QStringLiteral(""), QString::fromLatin1("\xB0\xFF")},
                                true,
                                "a \r\n\r\n\xB0\xFF\r\n"},
                      TSaveCase{"EmptyListGivesEmptyFile", EFault::None, {}, true, ""},
                      TSaveCase{"MissingFolder", EFault::MissingFolder, kScratch, false, ""},
                      TSaveCase{"FileCannotBeReplaced", EFault::ImmutableFile, kScratch, false, "before\r\n"},
                      TSaveCase{"FolderCannotBeWritten", EFault::ImmutableFolder, kScratch, false, ""},
                      TSaveCase{"NameIsAFolder", EFault::NameIsAFolder, kScratch, false, ""},
                      TSaveCase{"EmptyName", EFault::EmptyName, kScratch, false, ""},
                      TSaveCase{"DiskFillsPartWay", EFault::FileSizeLimit,
                                QStringList(40, QString(20, QLatin1Char('x'))), false, ""}),
    [](const auto& info) { return std::string(info.param.sLabel); });

} // namespace
