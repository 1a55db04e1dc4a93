// The device simulator as tests and users meet it: its page, and each way it can be
// told to misbehave.

#include "cycle/HttpFetch.h"
#include "cycle/PageLines.h"
#include "decode/ChannelValues.h"
#include "decode/Extract.h"
#include "tests/common/SimProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Starts the device simulator as a process of its own and reads its page over HTTP, first in good
// order and then with one fault switched on by a command line option. lsFetchLines fetches
// /index.htm, leaves the reply in udr for checks on status and success, and returns the body's
// lines, in which the format and data lines are looked up. A fault is set when a simulator starts,
// so the cases run in separate blocks.
std::vector<std::string> lsFetchLines(const TSimProcess& sim, THttpReply& udr,
                                      const THttpFetchOptions& udrOptions = {})
{
    udr = udrHttpGet(sim.HostAndPort() + "/index.htm", udrOptions);
    return SplitPageLines(udr.sBody);
}

TEST(DeviceSim, ServesAPageOfTheDevicesForm)
{
    TSimProcess sim;
    for (const char* sPath : {"/index.htm", "/"}) {
        SCOPED_TRACE(sPath);
        const THttpReply udr = udrHttpGet(sim.HostAndPort() + sPath);
        ASSERT_TRUE(udr.boOk) << udr.sError;
        const auto o = oTakeFmtAndDataLines(SplitPageLines(udr.sBody), 7);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->sFmtLine, "hhhhsttthhhhstttb");
        // Four fields of four characters and a flag of one: 4 * 4 + 1 = 17, as in the format line.
        ASSERT_EQ(o->sDataLine.size(), 17u) << o->sDataLine;
        const TDataLineFields udrFields = udrExtractFields(o->sDataLine);
        std::vector<std::string> lsDevel;
        for (int i : {0, 2})
            iConvertKludge19302hhhh(udrFields.sField[i], lsDevel);
        for (int i : {1, 3}) {
            // Temperatures that the graph shows: rows (90 - value) mod 200 inside the picture.
            const std::int32_t iValue = iConvertKludge19131sttt(udrFields.sField[i], lsDevel);
            // 91 gives row -1, which wraps to 199; 290 gives -200, which wraps to 0. The range
            // covers the 200 rows once.
            EXPECT_GE(iValue, 91);
            EXPECT_LE(iValue, 290);
        }
        EXPECT_TRUE(lsDevel.empty()) << o->sDataLine;
        EXPECT_TRUE(udrFields.sField[4] == "0" || udrFields.sField[4] == "1");
    }
    EXPECT_EQ(sim.iTerminate(), 0);
}

TEST(DeviceSim, MisbehavesOnRequest)
{
    THttpReply udr;
    {
        TSimProcess sim({QStringLiteral("--status"), QStringLiteral("503")});
        lsFetchLines(sim, udr);
        EXPECT_FALSE(udr.boOk);
        EXPECT_EQ(udr.liStatus, 503);
    }
    {
        TSimProcess sim({QStringLiteral("--short")});
        const auto o = oTakeFmtAndDataLines(lsFetchLines(sim, udr), 7);
        ASSERT_TRUE(o);
        EXPECT_FALSE(boDataLineIsComplete(o->sDataLine)) << o->sDataLine;
    }
    {
        TSimProcess sim({QStringLiteral("--garbled")});
        const auto o = oTakeFmtAndDataLines(lsFetchLines(sim, udr), 7);
        ASSERT_TRUE(o);
        ASSERT_EQ(o->sDataLine.size(), 17u);
        std::vector<std::string> lsDevel;
        // The length is still right, so the fault has to show in the conversion.
        EXPECT_EQ(iConvertKludge19302hhhh(udrExtractFields(o->sDataLine).sField[0], lsDevel), kiNotANumber);
        EXPECT_EQ(iConvertKludge19131sttt(udrExtractFields(o->sDataLine).sField[1], lsDevel), kiNotANumber);
    }
    {
        TSimProcess sim({QStringLiteral("--lines-only"), QStringLiteral("8")});
        EXPECT_EQ(lsFetchLines(sim, udr).size(), 8u);
    }
    {
        TSimProcess sim({QStringLiteral("--delay-ms"), QStringLiteral("1500")});
        THttpFetchOptions udrOptions;
        // 200 ms against a reply held back for 1500 ms: the fetch must give up by itself.
        udrOptions.msTimeout = 200ms;
        lsFetchLines(sim, udr, udrOptions);
        EXPECT_FALSE(udr.boOk);
    }
}

} // namespace
