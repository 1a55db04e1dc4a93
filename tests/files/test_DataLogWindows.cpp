// The data-log flush through the windows: the buffer memo, as the user left it, is what is
// written, and the developer memo shows the notice of a new file. The flush's faults, the
// rescue and the scratch-file test are the harvest's own (tests/core).

#include "app/TGX512_readings_f1.h"
#include "files/DataLog.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QDir>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kHeadings = lsRunHeadingLines();
const char* const kLog = "DtLgGX512.txt";

std::string sNotice()
{
    return sCrLf(DataLogNoticeLines(kLog));
}

// Records of one width, numbered from iFirst: "19305k07-053,0,255,0512,  +215,0487, -012,1,   17".
std::vector<std::string> Records(int iFirst, int n)
{
    std::vector<std::string> ls;
    for (int i = iFirst; i < iFirst + n; ++i) {
        const std::string sNo = std::to_string(i);
        ls.push_back("19305k07-053,0,255,0512,  +215,0487, -012,1," + std::string(5 - sNo.size(), ' ') + sNo);
    }
    return ls;
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A started program: first activation done, the two heading lines in the buffer. Its
// device address is one nothing listens on, so that no cycle reads a record of its own.
class DataLogWindows : public ::testing::Test {
protected:
    DataLogWindows()
        : rig([](TGX512Seams&, const TTempWorkDir& dir) {
              WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                             "[MainElements]\r\nIPAddr=127.0.0.1:" + std::to_string(iClosedPort()) + "\r\n");
          })
    {
        rig.Activate();
        rig.dialogs->lsMessages.clear();
    }

    TMemo* Buffer() const { return rig.f1->meBufferForDataToGoToDataFile; }
    void Add(const std::vector<std::string>& ls) const
    {
        for (const std::string& s : ls)
            Buffer()->addBytes(s);
    }
    std::string sLogBytes() const { return ReadFileBytes(rig.dir.File(QLatin1String(kLog))); }
    bool boClose()
    {
        bool boClosed = false;
        QObject::connect(rig.core, &THarvest::Closed, [&] { boClosed = true; });
        rig.f1->close();
        return boClosed;
    }

    TGX512Rig rig;
};

// ---- When the cycle flushes ----

struct TThresholdCase {
    int nRecords; // after the two heading lines
    bool boFlush;
};

void PrintTo(const TThresholdCase& c, std::ostream* os)
{
    *os << c.nRecords << " records after the headings";
}

class FlushThreshold : public DataLogWindows, public ::testing::WithParamInterface<TThresholdCase> {};

TEST_P(FlushThreshold, ThirtyLinesAreWrittenTogetherAndTwentyNineWait)
{
    const auto lsRecords = Records(1, GetParam().nRecords);
    Add(lsRecords);
    rig.RunCycles(1);
    if (GetParam().boFlush) {
        EXPECT_EQ(sLogBytes(), sNotice() + sCrLf(Cat(kHeadings, lsRecords)));
        EXPECT_EQ(Buffer()->count(), 0);
    } else {
        EXPECT_FALSE(QFileInfo::exists(rig.dir.File(QLatin1String(kLog))));
        EXPECT_EQ(Buffer()->lines(), QLines(Cat(kHeadings, lsRecords)));
    }
    EXPECT_EQ(rig.core->liCycles(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FlushThreshold,
                         ::testing::Values(TThresholdCase{27, false}, TThresholdCase{28, true}));

TEST_F(DataLogWindows, ANewFileGetsTheNoticeWhichTheDevelMemoAloneShows)
{
    rig.windows->GX512_readings_f1->meTmpMemoForDevelMsgs->add(QStringLiteral("an earlier entry"));
    Add(Records(1, 28));
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sNotice() + sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_EQ(rig.DevelLines(), QLines(DataLogNoticeLines(kLog)));
}

TEST_F(DataLogWindows, AnExistingEmptyFileGetsNoNotice)
{
    WriteFileBytes(rig.dir.File(QLatin1String(kLog)), "");
    Add(Records(1, 28));
    rig.RunCycles(1);
    EXPECT_EQ(sLogBytes(), sCrLf(Cat(kHeadings, Records(1, 28))));
    EXPECT_THAT(rig.DevelLines(), ::testing::Contains(QStringLiteral("Watch this memo for error messages")));
}

// ---- Flush at close ----

struct TCloseCase {
    const char* sLabel;
    const char* sFileBefore;           // nullptr: no data-log file
    std::vector<std::string> lsBuffer; // replaces the buffer
    std::string sFileAfter;
};

void PrintTo(const TCloseCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class FlushAtClose : public DataLogWindows, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(FlushAtClose, WritesWhatIsLeftTrimmedWithoutEmptyLines)
{
    const TCloseCase& c = GetParam();
    if (c.sFileBefore)
        WriteFileBytes(rig.dir.File(QLatin1String(kLog)), c.sFileBefore);
    Buffer()->setLines(QLines(c.lsBuffer));
    EXPECT_TRUE(boClose());
    EXPECT_EQ(sLogBytes(), c.sFileAfter);
    EXPECT_EQ(Buffer()->count(), 0);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_TRUE(QDir(rig.dir.Path()).entryList({QStringLiteral("DtLgGX512-unsaved-*")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushAtClose,
    ::testing::Values(TCloseCase{"BlankLinesAreDroppedAndEndsTrimmed", "",
                                 Cat(kHeadings, {"      ", "  12,5  ", "\t"}),
                                 sCrLf(Cat(kHeadings, {"12,5"}))},
                      TCloseCase{"EmptyBufferAndNoFileGivesJustTheNotice", nullptr, {}, sNotice()},
                      TCloseCase{"EmptyBufferLeavesAFileAsItWas", "old\r\n", {}, "old\r\n"},
                      TCloseCase{"BeforeTheFirstReadingJustTheHeadings", "old\r\n", kHeadings,
                                 "old\r\n" + sCrLf(kHeadings)}),
    [](const auto& info) { return std::string(info.param.sLabel); });

} // namespace
