// The text of the Prometheus export, for a fixed state, as written and as Prometheus's
// own strict checker reads it.

#include "metrics/Exposition.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TMetricsState udrFixedState()
{
    TMetricsState s;
    s.sDevice = "192.168.1.20:8080";
    s.sVersion = "2019.3.5";
    s.boHaveReading = true;
    s.oChannelValue = {512, 215, std::nullopt, -12}; // channel 2's field was no number
    s.boDigitalFlag = true;
    s.orLastReadingTime = 1551780425.3;
    s.orLastFailedReadTime = 1551780407;
    s.liReadsOk = 41;
    s.liReadsFailed = 2;
    s.liConversionErrors = {0, 0, 3, 0};
    s.liCycles = 130;
    s.liRecordsBuffered = 11;
    s.liFlushFailures = 1;
    return s;
}

// What promtool says of the text, and its exit code.
std::pair<int, std::string> PromtoolCheck(const std::string& sText)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(GX_PROMTOOL, {"check", "metrics"});
    if (!p.waitForStarted(10000))
        return {-1, "promtool did not start"};
    p.write(sText.data(), qint64(sText.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return {-1, "promtool did not finish"};
    }
    return {p.exitCode(), p.readAll().toStdString()};
}

TEST(Exposition, FixedStateGivesTheExpectedText)
{
    const std::string sExpected =
        "# HELP gx512_channel_value Value of a numeric channel at the last reading; a channel whose field "
        "did not convert to a number is left out.\n"
        "# TYPE gx512_channel_value gauge\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"0\"} 512\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"1\"} 215\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"3\"} -12\n"
        "# HELP gx512_digital_flag The digital channel at the last reading, 0 or 1.\n"
        "# TYPE gx512_digital_flag gauge\n"
        "gx512_digital_flag{device=\"192.168.1.20:8080\"} 1\n"
        "# HELP gx512_last_reading_timestamp_seconds Time of the last reading, as its data record gives "
        "it, in seconds since 1970.\n"
        "# TYPE gx512_last_reading_timestamp_seconds gauge\n"
        "gx512_last_reading_timestamp_seconds{device=\"192.168.1.20:8080\"} 1551780425.3\n"
        "# HELP gx512_last_failed_read_timestamp_seconds Start of the last cycle whose read of the device "
        "failed, in seconds since 1970.\n"
        "# TYPE gx512_last_failed_read_timestamp_seconds gauge\n"
        "gx512_last_failed_read_timestamp_seconds{device=\"192.168.1.20:8080\"} 1551780407\n"
        "# HELP gx512_reads_total Reads of the device, by result.\n"
        "# TYPE gx512_reads_total counter\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"ok\"} 41\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"failed\"} 2\n"
        "# HELP gx512_conversion_errors_total Fields of a numeric channel that were no number.\n"
        "# TYPE gx512_conversion_errors_total counter\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"0\"} 0\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"1\"} 0\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"2\"} 3\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"3\"} 0\n"
        "# HELP gx512_cycles_total Cycles run to their end since the program started.\n"
        "# TYPE gx512_cycles_total counter\n"
        "gx512_cycles_total 130\n"
        "# HELP gx512_records_buffered Lines waiting in the buffer for the data-log file, not yet on disk.\n"
        "# TYPE gx512_records_buffered gauge\n"
        "gx512_records_buffered 11\n"
        "# HELP gx512_datalog_flush_failures_total Flushes of the buffer to the data-log file that did not "
        "finish.\n"
        "# TYPE gx512_datalog_flush_failures_total counter\n"
        "gx512_datalog_flush_failures_total 1\n"
        "# HELP gx512_build_info Always 1; the label names the program's version.\n"
        "# TYPE gx512_build_info gauge\n"
        "gx512_build_info{version=\"2019.3.5\"} 1\n";
    EXPECT_EQ(sExposition(udrFixedState()), sExpected);
}

struct TStateCase {
    const char* sName;
    TMetricsState udr;
};

TMetricsState udrWithDevice(std::string sDevice)
{
    TMetricsState s = udrFixedState();
    s.sDevice = std::move(sDevice);
    return s;
}

TMetricsState udrAtStart()
{
    TMetricsState s;
    s.sDevice = "127.0.0.1:8512";
    s.sVersion = "x";
    return s;
}

class ExpositionCheck : public ::testing::TestWithParam<TStateCase> {};

// promtool parses strictly and lints names, types and help texts.
TEST_P(ExpositionCheck, PromtoolFindsNoFault)
{
    const auto [iExit, sSaid] = PromtoolCheck(sExposition(GetParam().udr));
    EXPECT_EQ(iExit, 0) << sSaid;
    EXPECT_EQ(sSaid, "") << sExposition(GetParam().udr);
}

INSTANTIATE_TEST_SUITE_P(
    States, ExpositionCheck,
    ::testing::Values(TStateCase{"Fixed", udrFixedState()}, TStateCase{"BeforeAnyReading", udrAtStart()},
                      TStateCase{"DeviceWithQuotesAndBackslash", udrWithDevice("lab \"A\" \\\\pc\\share")},
                      TStateCase{"DeviceWithLineBreak", udrWithDevice("a\nb")},
                      TStateCase{"DeviceInUtf8", udrWithDevice("k\xC3\xBC"
                                                               "che:80")}),
    [](const auto& info) { return std::string(info.param.sName); });

TEST(Exposition, LabelValuesAreEscaped)
{
    EXPECT_EQ(sEscapeLabelValue("plain 1.2.3.4:80"), "plain 1.2.3.4:80");
    EXPECT_EQ(sEscapeLabelValue("a\"b"), "a\\\"b");
    EXPECT_EQ(sEscapeLabelValue("a\\b"), "a\\\\b");
    EXPECT_EQ(sEscapeLabelValue("a\nb"), "a\\nb");
    const std::string s = sExposition(udrWithDevice("x\"}\ny 1"));
    EXPECT_NE(s.find("gx512_digital_flag{device=\"x\\\"}\\ny 1\"} 1\n"), std::string::npos) << s;
}

TEST(Exposition, BeforeAnyReadingOnlyTheCountersHaveSamples)
{
    const std::string s = sExposition(udrAtStart());
    EXPECT_EQ(s.find("gx512_channel_value{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_digital_flag{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_last_reading_timestamp_seconds{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_last_failed_read_timestamp_seconds{"), std::string::npos);
    EXPECT_NE(s.find("gx512_reads_total{device=\"127.0.0.1:8512\",result=\"ok\"} 0\n"), std::string::npos);
    EXPECT_NE(s.find("gx512_cycles_total 0\n"), std::string::npos);
}

} // namespace
