// The text of the Prometheus export, for a fixed state, as written and as Prometheus's
// own strict checker reads it.

#include "metrics/Exposition.h"
#include "tests/common/Promtool.h"

#include <QFile>
#include <QProcess>

#include <sstream>

#include <gtest/gtest.h>

namespace {

// Checks the text that sExposition makes from a TMetricsState, without a device or a server. The
// fixed state built here is the base: small helpers copy it and change one part, while udrAtStart
// builds a nearly empty state instead. One test compares the whole text, a parameterised one
// passes several states to promtool, and the others search for single samples where labels,
// escaping or absent values matter. The literals in the tests repeat these numbers, so a change
// here must be carried into them, including the sample count near the end.
TMetricsState udrFixedState()
{
    TMetricsState s;
    s.sDevice = "192.168.1.20:8080";
    s.sVersion = "2019.3.5";
    s.boHaveReading = true;
    s.oChannelValue = {512, 215, std::nullopt, -12}; // channel 2's field was no number
    s.boDigitalFlag = true;
    // The fraction must survive the export: the expected sample is 1551780425.3, while a stream's
    // default six digits would give 1.55178e+09. The failed-read time below is whole and is
    // expected without a decimal point.
    s.orLastReadingTime = 1551780425.3;
    s.orLastFailedReadTime = 1551780407;
    // No count of partial reads is set, so the expected text shows result="partial" at its default
    // of 0.
    s.liReadsOk = 41;
    s.liReadsFailed = 2;
    s.liReadsRejected = 1; // one of the failed reads: a page that held no reading
    s.liConversionErrors = {0, 0, 3, 0};
    s.liCycles = 130;
    s.liRecordsBuffered = 11;
    s.liFlushFailures = 1;
    s.oboLastReadOk = true;
    // The index is the channel number. Channel 0 has a value but an empty caption, so its sample
    // carries no caption label; channels 1 and 3 have both; channel 2 has neither.
    s.sChannelCaption = {"", "Tture on P0", "", "Tture on P1"};
    s.orProcessStartTime = 1551780000.25;
    return s;
}

TEST(Exposition, FixedStateGivesTheExpectedText)
{
    // The whole text is compared, so the order of families, the order of labels, the help wording
    // and the final line break are all fixed here. Channel 2 shows the split between value and
    // errors: it has no gx512_channel_value sample, yet its conversion errors stand at 3.
    const std::string sExpected =
        "# HELP gx512_channel_value Value of a numeric channel at the last reading; a channel whose field "
        "did not convert to a number is left out.\n"
        "# TYPE gx512_channel_value gauge\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"0\"} 512\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"1\",caption=\"Tture on P0\"} 215\n"
        "gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"3\",caption=\"Tture on P1\"} -12\n"
        "# HELP gx512_digital_flag The digital channel at the last reading, 0 or 1.\n"
        "# TYPE gx512_digital_flag gauge\n"
        "gx512_digital_flag{device=\"192.168.1.20:8080\"} 1\n"
        "# HELP gx512_device_up 1 when the last read of the device gave a reading (whole or partial), 0 "
        "when it failed or was rejected; no sample before the first read.\n"
        "# TYPE gx512_device_up gauge\n"
        "gx512_device_up{device=\"192.168.1.20:8080\"} 1\n"
        "# HELP gx512_last_reading_timestamp_seconds Time of the last reading, as its data record gives "
        "it, in seconds since 1970.\n"
        "# TYPE gx512_last_reading_timestamp_seconds gauge\n"
        "gx512_last_reading_timestamp_seconds{device=\"192.168.1.20:8080\"} 1551780425.3\n"
        "# HELP gx512_last_failed_read_timestamp_seconds Start of the last cycle whose read of the device "
        "failed, in seconds since 1970.\n"
        "# TYPE gx512_last_failed_read_timestamp_seconds gauge\n"
        "gx512_last_failed_read_timestamp_seconds{device=\"192.168.1.20:8080\"} 1551780407\n"
        "# HELP gx512_reads_total Reads of the device, by result: ok (every channel a number), partial "
        "(some), rejected (a page with no reading), failed (no page).\n"
        "# TYPE gx512_reads_total counter\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"ok\"} 41\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"partial\"} 0\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"failed\"} 2\n"
        "gx512_reads_total{device=\"192.168.1.20:8080\",result=\"rejected\"} 1\n"
        "# HELP gx512_conversion_errors_total Fields of a numeric channel that were no number.\n"
        "# TYPE gx512_conversion_errors_total counter\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"0\"} 0\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"1\"} 0\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"2\"} 3\n"
        "gx512_conversion_errors_total{device=\"192.168.1.20:8080\",channel=\"3\"} 0\n"
        "# HELP gx512_cycles_total Cycles run to their end since the program started.\n"
        "# TYPE gx512_cycles_total counter\n"
        "gx512_cycles_total{device=\"192.168.1.20:8080\"} 130\n"
        "# HELP gx512_records_buffered Lines waiting in the buffer for the data-log file, not yet on disk.\n"
        "# TYPE gx512_records_buffered gauge\n"
        "gx512_records_buffered{device=\"192.168.1.20:8080\"} 11\n"
        "# HELP gx512_datalog_flush_failures_total Flushes of the buffer to the data-log file that did not "
        "finish.\n"
        "# TYPE gx512_datalog_flush_failures_total counter\n"
        "gx512_datalog_flush_failures_total{device=\"192.168.1.20:8080\"} 1\n"
        "# HELP gx512_build_info Always 1; the label names the program's version.\n"
        "# TYPE gx512_build_info gauge\n"
        "gx512_build_info{device=\"192.168.1.20:8080\",version=\"2019.3.5\"} 1\n"
        "# HELP process_start_time_seconds Start time of the process since unix epoch in seconds.\n"
        "# TYPE process_start_time_seconds gauge\n"
        "process_start_time_seconds 1551780000.25\n";
    EXPECT_EQ(sExposition(udrFixedState()), sExpected);
}

// sName becomes the last part of the test's name, so it must be unique within the suite and hold
// only letters, digits and underscores, as GoogleTest requires.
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

// Only the two label texts are set; everything else keeps the defaults of TMetricsState, which
// stand for a program that has not yet read its device.
TMetricsState udrAtStart()
{
    TMetricsState s;
    s.sDevice = "127.0.0.1:8512";
    s.sVersion = "x";
    return s;
}

// Replaces all the captions at once, the array index being the channel; an empty string means that
// the channel has no caption.
TMetricsState udrWithCaptions(std::array<std::string, kNumericChannels> sCaptions)
{
    TMetricsState s = udrFixedState();
    s.sChannelCaption = std::move(sCaptions);
    return s;
}

// Only the result of the last read changes. The earlier reading stays in the state, so its values
// are exported alongside gx512_device_up 0.
TMetricsState udrDeviceDown()
{
    TMetricsState s = udrFixedState();
    s.oboLastReadOk = false;
    return s;
}

class ExpositionCheck : public ::testing::TestWithParam<TStateCase> {};

// promtool parses strictly and lints names, types and help texts.
TEST_P(ExpositionCheck, PromtoolFindsNoFault)
{
    const auto [iExit, sSaid] = PromtoolCheck(sExposition(GetParam().udr));
    EXPECT_EQ(iExit, 0) << sSaid;
    // The output must be empty as well as the exit code 0, so that any remark from promtool fails
    // the test; the exported text is then printed for comparison.
    EXPECT_EQ(sSaid, "") << sExposition(GetParam().udr);
}

// The states cover absent samples, a device that is down, and label values that could break the
// format. The UTF-8 literals are split on purpose: a hex escape takes every hex digit that
// follows, so "\xB0C" would be read as one escape instead of the byte B0 and the letter C. The
// same holds for BC followed by "che".
INSTANTIATE_TEST_SUITE_P(
    States, ExpositionCheck,
    ::testing::Values(TStateCase{"Fixed", udrFixedState()}, TStateCase{"BeforeAnyReading", udrAtStart()},
                      TStateCase{"DeviceWithQuotesAndBackslash", udrWithDevice("lab \"A\" \\\\pc\\share")},
                      TStateCase{"DeviceWithLineBreak", udrWithDevice("a\nb")},
                      TStateCase{"DeviceDown", udrDeviceDown()},
                      TStateCase{"CaptionsOnEveryChannel", udrWithCaptions({"a", "b", "c", "d"})},
                      TStateCase{"CaptionsWithQuotesBackslashAndLineBreaks",
                                 udrWithCaptions({"", "say \"hi\"\n\\", "", "x\"}\ny 1"})},
                      TStateCase{"CaptionInUtf8", udrWithCaptions({"",
                                                                   "Temp \xC2\xB0"
                                                                   "C",
                                                                   "", ""})},
                      TStateCase{"DeviceInUtf8", udrWithDevice("k\xC3\xBC"
                                                               "che:80")}),
    [](const auto& info) { return std::string(info.param.sName); });

TEST(Exposition, LabelValuesAreEscaped)
{
    EXPECT_EQ(sEscapeLabelValue("plain 1.2.3.4:80"), "plain 1.2.3.4:80");
    EXPECT_EQ(sEscapeLabelValue("a\"b"), "a\\\"b");
    EXPECT_EQ(sEscapeLabelValue("a\\b"), "a\\\\b");
    EXPECT_EQ(sEscapeLabelValue("a\nb"), "a\\nb");
    // Unescaped, this device name would close the label at its quote and put "y 1" on a line of
    // its own, as a sample of that name. Escaped, the quote becomes \" and the line break becomes
    // a backslash and an n, so it all stays inside one label.
    const std::string s = sExposition(udrWithDevice("x\"}\ny 1"));
    EXPECT_NE(s.find("gx512_digital_flag{device=\"x\\\"}\\ny 1\"} 1\n"), std::string::npos) << s;
}

TEST(Exposition, BeforeAnyReadingOnlyTheCountersHaveSamples)
{
    const std::string s = sExposition(udrAtStart());
    // The opening brace in the searched text matters: it matches a sample only, as in HELP and
    // TYPE lines a space follows the name.
    EXPECT_EQ(s.find("gx512_channel_value{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_digital_flag{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_last_reading_timestamp_seconds{"), std::string::npos);
    EXPECT_EQ(s.find("gx512_last_failed_read_timestamp_seconds{"), std::string::npos);
    // Counters are present from the start with the value 0, unlike the readings and times above,
    // which are left out until there is something to report.
    EXPECT_NE(s.find("gx512_reads_total{device=\"127.0.0.1:8512\",result=\"ok\"} 0\n"), std::string::npos);
    EXPECT_NE(s.find("gx512_reads_total{device=\"127.0.0.1:8512\",result=\"rejected\"} 0\n"),
              std::string::npos);
    EXPECT_NE(s.find("gx512_cycles_total{device=\"127.0.0.1:8512\"} 0\n"), std::string::npos);
    // Before the first read the device is neither up nor down, so the sample is missing; a 0 would
    // report a failure that has not happened.
    EXPECT_EQ(s.find("gx512_device_up{"), std::string::npos);
    // This series has no labels and so no brace to search for. The leading line break limits the
    // match to a sample at the start of a line.
    EXPECT_EQ(s.find("\nprocess_start_time_seconds "), std::string::npos);
}

TEST(Exposition, TheDeviceIsUpOrDownByTheLastRead)
{
    EXPECT_NE(sExposition(udrFixedState()).find("\ngx512_device_up{device=\"192.168.1.20:8080\"} 1\n"),
              std::string::npos);
    EXPECT_NE(sExposition(udrDeviceDown()).find("\ngx512_device_up{device=\"192.168.1.20:8080\"} 0\n"),
              std::string::npos);
}

// Every gx512_ sample names the device, whatever else it carries; the process's start
// time alone is the process's and has no label.
TEST(Exposition, EverySeriesOfTheHarvestCarriesTheDevice)
{
    // This device name holds nothing that needs escaping, so it can be searched for below exactly
    // as written.
    std::istringstream in(sExposition(udrWithDevice("admin:***@10.0.0.7")));
    int nSamples = 0;
    for (std::string sLine; std::getline(in, sLine);) {
        if (sLine.empty() || sLine[0] == '#')
            continue;
        // Counted before the process's start time is skipped, so that sample is part of the total.
        ++nSamples;
        if (sLine.rfind("process_start_time_seconds ", 0) == 0)
            continue;
        EXPECT_EQ(sLine.rfind("gx512_", 0), 0u) << sLine;
        // The match ends at the closing quote and not at a brace: device must be the first label
        // with its full value, while channel, result, caption or version may follow.
        EXPECT_NE(sLine.find("{device=\"admin:***@10.0.0.7\""), std::string::npos) << sLine;
    }
    // Three channel values, four read results and four conversion counts make 11; the digital
    // flag, device up, two times, cycles, buffered records, flush failures, build info and process
    // start time add one each, giving 20.
    EXPECT_EQ(nSamples, 20); // every family of the fixed state has its samples
}

// A caption is shown only on a channel that has one, escaped as any label value.
TEST(Exposition, CaptionsLabelTheirChannelsOnly)
{
    const std::string s = sExposition(udrWithCaptions({"", "a\"b\\c\nd", "", ""}));
    // The brace directly after channel="0" shows that an empty caption leaves the label out
    // altogether, instead of writing caption="".
    EXPECT_NE(s.find("gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"0\"} 512\n"),
              std::string::npos);
    EXPECT_NE(s.find("gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"1\",caption="
                     "\"a\\\"b\\\\c\\nd\"} 215\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("gx512_channel_value{device=\"192.168.1.20:8080\",channel=\"3\"} -12\n"),
              std::string::npos);
    // Only the channel's value is named; its conversion errors keep their one series.
    EXPECT_EQ(s.find("caption=", s.find("gx512_conversion_errors_total")), std::string::npos);
}

} // namespace
