/*
 * Turns a snapshot of the program's state into the text that a Prometheus scrape reads.
 * sExposition walks the families in a fixed order, and each TFamily object appends to the same
 * string, its header on construction and its samples after that. So the order of declarations is
 * the order of the output, and a family's samples must be added before the next family is
 * constructed. Device text reaches the output through the label helper, which escapes it. A value
 * that is not known leaves its family with a header and no sample.
 */
#include "metrics/Exposition.h"

#include <charconv>

namespace {

// One metric family: its help and type lines, then samples added one by one.
class TFamily {
public:
    // Writes the header at once, so constructing the object already changes the output. The help
    // text goes in unescaped and must hold no line feed or backslash.
    TFamily(std::string& sOut, const char* sName, const char* sType, const char* sHelp)
        : m_sOut(sOut), m_sName(sName)
    {
        m_sOut.append("# HELP ").append(sName).append(" ").append(sHelp).append("\n");
        m_sOut.append("# TYPE ").append(sName).append(" ").append(sType).append("\n");
    }

    // sLabels: the label pairs already formed ("device=\"...\",channel=\"0\""), or empty.
    void Sample(const std::string& sLabels, const std::string& sValue)
    {
        m_sOut.append(m_sName);
        // Without labels the braces are left out too, giving "name value".
        if (!sLabels.empty())
            m_sOut.append("{").append(sLabels).append("}");
        m_sOut.append(" ").append(sValue).append("\n");
    }

private:
    // The string must outlive the family, which holds no text of its own.
    std::string& m_sOut;
    const char* m_sName;
};

std::string sLabel(const char* sName, std::string_view sValue)
{
    return std::string(sName) + "=\"" + sEscapeLabelValue(sValue) + "\"";
}

// A round value may come out in exponent form, 1700000000 as 1.7e+09, which the format accepts.
std::string sNumber(double r)
{
    // The longest shortest-form double takes 24 characters, so 32 are enough.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, r); // shortest text that reads back exactly
    // to_chars writes no terminating zero, so the end pointer gives the length.
    return std::string(buf, res.ptr);
}

// Counters are written as whole digits, without the rounding a double would bring above 2^53.
std::string sNumber(std::uint64_t li)
{
    return std::to_string(li);
}

} // namespace

std::string sEscapeLabelValue(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (char c : s) {
        if (c == '\\')
            sOut += "\\\\";
        else if (c == '"')
            sOut += "\\\"";
        else if (c == '\n')
            sOut += "\\n";
        else
            sOut += c;
    }
    return sOut;
}

std::string sExposition(const TMetricsState& udr)
{
    std::string s;
    s.reserve(3000);
    // Escaped once here and reused, so every series of the device carries an identical label.
    const std::string sDevice = sLabel("device", udr.sDevice);
    const auto sDeviceAnd = [&](const char* sName, std::string_view sValue) {
        return sDevice + "," + sLabel(sName, sValue);
    };

    TFamily channel(s, "gx512_channel_value", "gauge",
                    "Value of a numeric channel at the last reading; a channel whose field did not "
                    "convert to a number is left out.");
    // Before the first reading no channel gets a sample, rather than a zero that would look
    // measured.
    if (udr.boHaveReading)
        for (int i = 0; i < kNumericChannels; ++i)
            if (const auto& o = udr.oChannelValue[std::size_t(i)]) {
                std::string sLabels = sDeviceAnd("channel", std::to_string(i));
                // An empty caption adds no label, so the series then has device and channel alone.
                if (const std::string& sCaption = udr.sChannelCaption[std::size_t(i)]; !sCaption.empty())
                    sLabels += "," + sLabel("caption", sCaption);
                channel.Sample(sLabels, std::to_string(*o));
            }

    TFamily digital(s, "gx512_digital_flag", "gauge", "The digital channel at the last reading, 0 or 1.");
    if (udr.boHaveReading)
        digital.Sample(sDevice, udr.boDigitalFlag ? "1" : "0");

    TFamily up(s, "gx512_device_up", "gauge",
               "1 when the last read of the device gave a reading (whole or partial), 0 when it failed "
               "or was rejected; no sample before the first read.");
    // Three states: unset gives no sample, true gives 1, false gives 0.
    if (udr.oboLastReadOk)
        up.Sample(sDevice, *udr.oboLastReadOk ? "1" : "0");

    TFamily lastReading(s, "gx512_last_reading_timestamp_seconds", "gauge",
                        "Time of the last reading, as its data record gives it, in seconds since 1970.");
    if (udr.orLastReadingTime)
        lastReading.Sample(sDevice, sNumber(*udr.orLastReadingTime));

    TFamily lastFailed(s, "gx512_last_failed_read_timestamp_seconds", "gauge",
                       "Start of the last cycle whose read of the device failed, in seconds since 1970.");
    if (udr.orLastFailedReadTime)
        lastFailed.Sample(sDevice, sNumber(*udr.orLastFailedReadTime));

    TFamily reads(s, "gx512_reads_total", "counter",
                  "Reads of the device, by result: ok (every channel a number), partial (some), "
                  "rejected (a page with no reading), failed (no page).");
    // The four results are written even at zero, so each series exists from the first scrape and
    // its first increase can be seen.
    reads.Sample(sDeviceAnd("result", "ok"), sNumber(udr.liReadsOk));
    reads.Sample(sDeviceAnd("result", "partial"), sNumber(udr.liReadsPartial));
    reads.Sample(sDeviceAnd("result", "failed"), sNumber(udr.liReadsFailed));
    reads.Sample(sDeviceAnd("result", "rejected"), sNumber(udr.liReadsRejected));

    TFamily conversion(s, "gx512_conversion_errors_total", "counter",
                       "Fields of a numeric channel that were no number.");
    for (int i = 0; i < kNumericChannels; ++i)
        conversion.Sample(sDeviceAnd("channel", std::to_string(i)),
                          sNumber(udr.liConversionErrors[std::size_t(i)]));

    // One program harvests one device, so the series of the harvest as a whole carry the
    // device too, and a query can join them to the device's own series.
    TFamily cycles(s, "gx512_cycles_total", "counter", "Cycles run to their end since the program started.");
    cycles.Sample(sDevice, sNumber(udr.liCycles));

    TFamily buffered(s, "gx512_records_buffered", "gauge",
                     "Lines waiting in the buffer for the data-log file, not yet on disk.");
    buffered.Sample(sDevice, sNumber(udr.liRecordsBuffered));

    TFamily flushFailures(s, "gx512_datalog_flush_failures_total", "counter",
                          "Flushes of the buffer to the data-log file that did not finish.");
    flushFailures.Sample(sDevice, sNumber(udr.liFlushFailures));

    TFamily build(s, "gx512_build_info", "gauge", "Always 1; the label names the program's version.");
    // The version sits in the label because a sample's value can only be a number.
    build.Sample(sDeviceAnd("version", udr.sVersion), "1");

    // The name and meaning that Prometheus's client libraries give it; it concerns the
    // process, not the device, so it carries no label.
    TFamily start(s, "process_start_time_seconds", "gauge",
                  "Start time of the process since unix epoch in seconds.");
    if (udr.orProcessStartTime)
        start.Sample({}, sNumber(*udr.orProcessStartTime));
    // The server appends the process figures directly to this text, so it has to end with the line
    // feed that closes the last header or sample.
    return s;
}
