// The export of the real GX512, reading the device simulator (or a device that does not
// answer), as Prometheus and a person with a browser see it: the series and their labels,
// HEAD, the page at /, captions from the settings file, and a host box that carries a
// login whose password shows nowhere.

#include "tests/common/Promtool.h"
#include "tests/common/RawClient.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The real GX512 in a folder of its own with the given settings file, its output kept.
class TGX512Run {
public:
    explicit TGX512Run(const std::string& sIni)
    {
        const QString sProgram = sCopyProgramTo(m_dir.Path());
        WriteFileBytes(m_dir.File(QStringLiteral("GX512ini.txt")), sIni);
        m_proc.setProgram(sProgram);
        m_proc.setWorkingDirectory(m_dir.Path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_proc.setProcessEnvironment(env);
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            throw std::runtime_error("GX512 did not start");
    }
    ~TGX512Run() { Stop(); }

    // SIGTERM, a bounded wait, then what it wrote to stdout and stderr.
    std::string Stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(15000)) {
                m_proc.kill();
                m_proc.waitForFinished(5000);
            }
            TakeOutput();
        }
        return m_sOut;
    }
    // Whether what it wrote so far holds s, waiting for it a bounded time.
    bool boSaid(const std::string& s, int msMax = 30000)
    {
        QElapsedTimer t;
        t.start();
        for (TakeOutput(); m_sOut.find(s) == std::string::npos; TakeOutput()) {
            if (t.elapsed() > msMax || m_proc.state() != QProcess::Running)
                return false;
            m_proc.waitForReadyRead(200);
        }
        return true;
    }
    bool boRunning() const { return m_proc.state() == QProcess::Running; }

private:
    void TakeOutput()
    {
        m_sOut += m_proc.readAllStandardOutput().toStdString() + m_proc.readAllStandardError().toStdString();
    }

    TTempWorkDir m_dir;
    QProcess m_proc;
    std::string m_sOut;
};

std::string sIni(const std::string& sHost, int iExportPort, const std::string& sCaptions = {})
{
    return "[MainElements]\r\nIPAddr=" + sHost +
           "\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nMetricsPort=" +
           std::to_string(iExportPort) + "\r\n" +
           (sCaptions.empty() ? "" : "[GraphCaptions]\r\n" + sCaptions);
}

// The metrics once the first read has ended, well or not (bounded wait).
std::string sMetricsAfterFirstRead(TGX512Run& run, int iExportPort)
{
    httplib::Client cli("127.0.0.1", iExportPort);
    cli.set_connection_timeout(2s);
    cli.set_read_timeout(5s);
    static const QRegularExpression reRead(QStringLiteral(R"(\ngx512_reads_total\{[^}]*\} [1-9])"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 40000 && run.boRunning()) {
        if (const auto res = cli.Get("/metrics");
            res && res->status == 200 && reRead.match(QString::fromStdString(res->body)).hasMatch())
            return res->body;
        QThread::msleep(250);
    }
    return {};
}

std::vector<std::string> lsSamples(const std::string& sText)
{
    std::vector<std::string> ls;
    std::istringstream in(sText);
    for (std::string sLine; std::getline(in, sLine);)
        if (!sLine.empty() && sLine[0] != '#')
            ls.push_back(sLine);
    return ls;
}

// The sample line of a series whose name and labels start as given, or empty.
std::string sSample(const std::string& sText, const std::string& sStart)
{
    for (const std::string& s : lsSamples(sText))
        if (s.rfind(sStart, 0) == 0)
            return s;
    return {};
}

// A device that answers, reached with a login in the host box, captions with a quote and
// a backslash (a line break cannot be in the file: it ends the line), and a name of
// channel 0's own.
TEST(MetricsEndToEnd, ADeviceThatAnswers)
{
    TSimProcess sim;
    const int iExportPort = iFreePort();
    const std::string sDevice = "admin:***@" + sim.HostAndPort();
    TGX512Run run(sIni("admin:s3cret@" + sim.HostAndPort(), iExportPort,
                       "Channel 0=Ref \"zero\"\r\nChannel 1=In \"x\" \\ y\r\nChannel 2=70 deg F\r\n"
                       "Channel 3=Tture on P1\r\nName 0=Boiler\r\n"));
    const std::string sText = sMetricsAfterFirstRead(run, iExportPort);
    ASSERT_FALSE(sText.empty()) << "no read came to the export";
    const std::string sDeviceLabel = "{device=\"" + sDevice + "\"";

    struct TCase {
        const char* sName;
        std::function<void()> check;
    };
    const std::vector<TCase> lsCases{
        {"the device is up",
         [&] { EXPECT_EQ(sSample(sText, "gx512_device_up{"), "gx512_device_up" + sDeviceLabel + "} 1"); }},
        {"the read was a reading",
         [&] {
             EXPECT_NE(sSample(sText, "gx512_reads_total" + sDeviceLabel + ",result=\"ok\"} "),
                       "gx512_reads_total" + sDeviceLabel + ",result=\"ok\"} 0");
             EXPECT_EQ(sSample(sText, "gx512_reads_total" + sDeviceLabel + ",result=\"rejected\"} "),
                       "gx512_reads_total" + sDeviceLabel + ",result=\"rejected\"} 0");
         }},
        {"every gx512_ series names the device, its password masked",
         [&] {
             for (const std::string& s : lsSamples(sText)) {
                 if (s.rfind("gx512_", 0) == 0) {
                     EXPECT_NE(s.find(sDeviceLabel), std::string::npos) << s;
                 }
             }
         }},
        {"the password is nowhere", [&] { EXPECT_EQ(sText.find("s3cret"), std::string::npos); }},
        {"caption 1 names channel 1, escaped",
         [&] {
             EXPECT_NE(sSample(sText, "gx512_channel_value" + sDeviceLabel +
                                          ",channel=\"1\",caption=\"In \\\"x\\\" \\\\ y\"} "),
                       "");
         }},
        {"caption 3 names channel 3",
         [&] {
             EXPECT_NE(sSample(sText, "gx512_channel_value" + sDeviceLabel +
                                          ",channel=\"3\",caption=\"Tture on P1\"} "),
                       "");
         }},
        {"captions 0 and 2 name no channel; channel 0's own name does",
         [&] {
             EXPECT_NE(
                 sSample(sText, "gx512_channel_value" + sDeviceLabel + ",channel=\"0\",caption=\"Boiler\"} "),
                 "");
             EXPECT_NE(sSample(sText, "gx512_channel_value" + sDeviceLabel + ",channel=\"2\"} "), "");
             EXPECT_EQ(sText.find("zero"), std::string::npos);
             EXPECT_EQ(sText.find("70 deg F"), std::string::npos);
         }},
        {"the process's start time",
         [&] {
             const std::string s = sSample(sText, "process_start_time_seconds ");
             ASSERT_NE(s, "");
             EXPECT_GT(std::stod(s.substr(s.find(' ') + 1)), 1.5e9);
         }},
        {"the process's own figures, as Prometheus's client libraries name them",
         [&] {
             for (const char* sName : {"process_cpu_seconds_total ", "process_open_fds ", "process_max_fds ",
                                       "process_virtual_memory_bytes ", "process_resident_memory_bytes "}) {
                 const std::string s = sSample(sText, sName);
                 ASSERT_NE(s, "") << sName;
                 EXPECT_GE(std::stod(s.substr(s.find(' ') + 1)), 0.0) << s;
             }
             const std::string sRss = sSample(sText, "process_resident_memory_bytes ");
             EXPECT_GT(std::stod(sRss.substr(sRss.find(' ') + 1)), 1e6) << sRss;
         }},
        {"promtool finds no fault",
         [&] {
             const auto [iExit, sSaid] = PromtoolCheck(sText);
             EXPECT_EQ(iExit, 0) << sSaid;
             EXPECT_EQ(sSaid, "");
         }},
        {"HEAD answers as GET without the body",
         [&] {
             TRawClient c(iExportPort);
             ASSERT_TRUE(c.boSend("HEAD /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
             const std::string sAnswer = c.sReceiveAll(5s);
             EXPECT_EQ(sStatusLine(sAnswer), "HTTP/1.1 200 OK");
             EXPECT_NE(sAnswer.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
                       std::string::npos);
             EXPECT_EQ(sAnswer.substr(sAnswer.find("\r\n\r\n") + 4), "");
             EXPECT_EQ(sAnswer.find("Accept-Ranges"), std::string::npos) << sAnswer;
         }},
        {"the root points to /metrics",
         [&] {
             httplib::Client cli("127.0.0.1", iExportPort);
             const auto res = cli.Get("/");
             ASSERT_TRUE(res);
             EXPECT_EQ(res->status, 200);
             EXPECT_NE(res->body.find("/metrics"), std::string::npos);
         }},
    };
    for (const TCase& c : lsCases) {
        SCOPED_TRACE(c.sName);
        c.check();
    }
    const std::string sOut = run.Stop();
    EXPECT_EQ(sOut.find("s3cret"), std::string::npos) << sOut;
}

// A device that does not answer: down, and its password shown nowhere either.
TEST(MetricsEndToEnd, ADeviceThatDoesNotAnswer)
{
    const int iDevicePort = iFreePort(); // nobody listens there
    const int iExportPort = iFreePort();
    TGX512Run run(sIni("admin:s3cret@127.0.0.1:" + std::to_string(iDevicePort), iExportPort));
    const std::string sText = sMetricsAfterFirstRead(run, iExportPort);
    ASSERT_FALSE(sText.empty()) << "no read came to the export";
    EXPECT_EQ(sSample(sText, "gx512_device_up{"),
              "gx512_device_up{device=\"admin:***@127.0.0.1:" + std::to_string(iDevicePort) + "\"} 0");
    EXPECT_EQ(sSample(sText, "gx512_channel_value{"), "");
    // No page came: a failed read, not a rejected one.
    const std::string sLabel = "{device=\"admin:***@127.0.0.1:" + std::to_string(iDevicePort) + "\"";
    EXPECT_EQ(sSample(sText, "gx512_reads_total" + sLabel + ",result=\"ok\"} "),
              "gx512_reads_total" + sLabel + ",result=\"ok\"} 0");
    EXPECT_EQ(sSample(sText, "gx512_reads_total" + sLabel + ",result=\"rejected\"} "),
              "gx512_reads_total" + sLabel + ",result=\"rejected\"} 0");
    EXPECT_EQ(sText.find("s3cret"), std::string::npos);
    const std::string sOut = run.Stop();
    EXPECT_EQ(sOut.find("s3cret"), std::string::npos) << sOut;
}

// ::ffff:0.0.0.0 is every IPv4 interface of the machine: the program answers on any
// loopback address, and its start-up line says that every interface listens.
TEST(MetricsEndToEnd, TheMappedUnspecifiedAddressIsSaidToBeEveryInterface)
{
    const int iExportPort = iFreePort();
    TGX512Run run("[MainElements]\r\nIPAddr=127.0.0.1:" + std::to_string(iFreePort()) +
                  "\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nMetricsAddress=::ffff:0.0.0.0\r\n"
                  "MetricsPort=" +
                  std::to_string(iExportPort) + "\r\n");
    EXPECT_TRUE(run.boSaid("Prometheus export: listening on [::ffff:0.0.0.0]:" + std::to_string(iExportPort) +
                           ", that is on every network interface of this machine: any computer that can "
                           "reach this machine can read the page at / and the metrics at /metrics"))
        << run.Stop();
    httplib::Client cli("127.3.4.5", iExportPort);
    cli.set_connection_timeout(5s);
    const auto res = cli.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// A port out of range is said, and the harvest goes on.
TEST(MetricsEndToEnd, APortOutOfRangeIsSaid)
{
    TGX512Run run("[MainElements]\r\nIPAddr=127.0.0.1:" + std::to_string(iFreePort()) +
                  "\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nMetricsPort=99999\r\n");
    EXPECT_TRUE(run.boSaid("The Prometheus export is off: MetricsPort=99999 is no port")) << run.Stop();
    EXPECT_TRUE(run.boSaid("Read failed")) << run.Stop();
}

} // namespace
