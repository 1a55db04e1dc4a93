// The real GX512, headless, reading a device on 127.0.0.1 whose pages go wrong as real
// ones do: a changed format line, values that outgrew their fields, control bytes, and a
// host box whose password holds every character a URL gives a meaning to. What a person
// sees on standard output and standard error, what the scrape says, what the files hold.

#include "tests/common/LoopbackServers.h"
#include "tests/common/RawClient.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::Not;

std::string sPageWith(const std::string& sFmt, const std::string& sData)
{
    std::string s = sDevicePageWithDataLine(sData);
    s.replace(s.find("hhhhsttthhhhstttb"), 17, sFmt);
    return s;
}

// A device that answers the pages in turn (the last one from then on), and notes the
// login each request carried.
class TSequenceDevice {
public:
    explicit TSequenceDevice(std::vector<std::string> lsPages) : m_lsPages(std::move(lsPages))
    {
        m_svr.Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) {
            const std::lock_guard lk(m_mx);
            m_lsAuthorization.push_back(rq.get_header_value("Authorization"));
            rs.set_content(m_lsPages[std::min(m_nServed++, m_lsPages.size() - 1)], "text/html");
        });
        m_iPort = m_svr.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_svr.listen_after_bind(); });
        while (!m_svr.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~TSequenceDevice()
    {
        m_svr.stop();
        m_thread.join();
    }
    int Port() const { return m_iPort; }
    std::size_t nServed()
    {
        const std::lock_guard lk(m_mx);
        return m_nServed;
    }
    std::vector<std::string> lsAuthorization()
    {
        const std::lock_guard lk(m_mx);
        return m_lsAuthorization;
    }

private:
    httplib::Server m_svr;
    std::vector<std::string> m_lsPages;
    std::mutex m_mx;
    std::size_t m_nServed = 0;
    std::vector<std::string> m_lsAuthorization;
    int m_iPort = 0;
    std::thread m_thread;
};

// The real program in a folder of its own, headless, with no runtime folder named.
struct TProgram {
    explicit TProgram(const std::string& sIni)
    {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIni);
        proc.setProgram(sCopyProgramTo(dir.Path()));
        proc.setWorkingDirectory(dir.Path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sName : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(QLatin1String(sName));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), dir.Path()); // the runtime folder it makes is the test's own
        proc.setProcessEnvironment(env);
        proc.start();
        if (!proc.waitForStarted(10000))
            throw std::runtime_error("GX512 did not start");
    }
    ~TProgram() { Stop(); }
    void Stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.terminate();
        if (!proc.waitForFinished(20000)) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        Read();
    }
    void Read()
    {
        sOut += proc.readAllStandardOutput().toStdString();
        sErr += proc.readAllStandardError().toStdString();
    }
    // Waits (bounded) until standard output holds n lines that start with sStart.
    bool boWaitForLines(const std::string& sStart, int n, int iMs)
    {
        QDeadlineTimer deadline(iMs);
        while (!deadline.hasExpired() && proc.state() == QProcess::Running) {
            proc.waitForReadyRead(200);
            Read();
            int nFound = 0;
            for (const std::string& s : lsLines(sOut))
                nFound += s.rfind(sStart, 0) == 0 ? 1 : 0;
            if (nFound >= n)
                return true;
        }
        return false;
    }
    static std::vector<std::string> lsLines(const std::string& s)
    {
        std::vector<std::string> ls;
        std::size_t i = 0;
        while (i < s.size()) {
            const std::size_t j = std::min(s.find('\n', i), s.size());
            ls.push_back(s.substr(i, j - i));
            i = j + 1;
        }
        return ls;
    }

    TTempWorkDir dir;
    QProcess proc;
    std::string sOut, sErr;
};

std::string sScrape(int iPort)
{
    httplib::Client cli("127.0.0.1", iPort);
    cli.set_connection_timeout(2s);
    cli.set_read_timeout(5s);
    const auto res = cli.Get("/metrics");
    return res && res->status == 200 ? res->body : std::string();
}

std::string sBase64(const std::string& s)
{
    return QByteArray::fromStdString(s).toBase64().toStdString();
}

// Every byte the program wrote into its folder, but for its own copy and its settings file.
std::string sEveryFileIn(const TTempWorkDir& dir)
{
    std::string sAll;
    QDirIterator it(dir.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString s = it.next();
        if (!s.endsWith(QLatin1String("/GX512")) && !s.endsWith(QLatin1String("/GX512ini.txt")))
            sAll += ReadFileBytes(s);
    }
    return sAll;
}

// Six reads, one a cycle: a format line one character short, then the full one; a value
// that outgrew its field, twice; a NUL where channel 0 starts; a good line. The host box
// carries a login whose password holds "#", "/", "?", "@", ":" and an escape.
TEST(ReadVerdicts, EachReadJudgedAloneFaultsSaidOnceAndThePasswordShownNowhere)
{
    const std::string sGood = "0512+2150487-0121";
    const std::string sOutgrown = "10000+2500541+1720"; // fields "1000", "0+25", "0054", "1+17"
    TSequenceDevice device(
        {sPageWith("hhhhsttthhhhsttt", sGood), sPageWith("hhhhsttthhhhstttb", sGood),
         sPageWith("hhhhsttthhhhstttb", sOutgrown), sPageWith("hhhhsttthhhhstttb", sOutgrown),
         sPageWith("hhhhsttthhhhstttb", "\0"s + "512+2150487-0121"), sPageWith("hhhhsttthhhhstttb", sGood)});
    const std::string sPassword = "s#c/r?t@x:y%41z";
    const int iExport = iFreePort();
    TProgram gx("[MainElements]\r\nIPAddr=admin:" + sPassword +
                "@127.0.0.1:" + std::to_string(device.Port()) +
                "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nMetricsPort=" +
                std::to_string(iExport) + "\r\n");

    ASSERT_TRUE(gx.boWaitForLines("Record: ", 3, 40000)) << gx.sOut << gx.sErr;
    // The first partial reading: a reading, the failed channels out of the scrape.
    std::string sScrape3;
    for (QDeadlineTimer t(5000); !t.hasExpired(); QThread::msleep(100))
        if ((sScrape3 = sScrape(iExport)).find("result=\"partial\"} 1\n") != std::string::npos)
            break;
    EXPECT_THAT(sScrape3, HasSubstr("result=\"partial\"} 1\n"));
    EXPECT_THAT(sScrape3, HasSubstr("channel=\"0\"} 1000\n"));
    EXPECT_THAT(sScrape3, HasSubstr("channel=\"2\"} 54\n"));
    EXPECT_THAT(sScrape3, Not(HasSubstr("gx512_channel_value{device=\"admin:***@127.0.0.1:" +
                                        std::to_string(device.Port()) + "\",channel=\"1\"")));
    EXPECT_THAT(sScrape3, Not(HasSubstr(",channel=\"3\",caption")));
    EXPECT_THAT(sScrape3, HasSubstr("gx512_device_up{device=\"admin:***@127.0.0.1:" +
                                    std::to_string(device.Port()) + "\"} 1\n"));

    ASSERT_TRUE(gx.boWaitForLines("Record: ", 6, 40000)) << gx.sOut << gx.sErr;
    // The record's line is printed before the cycle's figures reach the export: the scrape is
    // taken once the sixth read is in it.
    std::string sScrapeEnd;
    for (QDeadlineTimer t(5000); !t.hasExpired(); QThread::msleep(100))
        if ((sScrapeEnd = sScrape(iExport)).find("result=\"ok\"} 3\n") != std::string::npos)
            break;
    gx.Stop();
    ASSERT_EQ(gx.proc.exitCode(), 0) << gx.sErr;

    // The device was reached with the password as typed (the escape read as one).
    for (const std::string& s : device.lsAuthorization())
        EXPECT_EQ(s, "Basic " + sBase64("admin:s#c/r?t@x:yAz"));
    for (const std::string sWhere : {"stdout", "stderr", "scrape", "files"}) {
        const std::string& sText = sWhere == "stdout"s   ? gx.sOut
                                   : sWhere == "stderr"s ? gx.sErr
                                   : sWhere == "scrape"s ? sScrapeEnd
                                                         : sEveryFileIn(gx.dir);
        for (const std::string& sPiece : {"s#c"s, "c/r"s, "r?t"s, "t@x"s, "x:y"s, "y%41z"s, "yAz"s})
            EXPECT_THAT(sText, Not(HasSubstr(sPiece))) << sWhere;
    }

    // Three whole readings and three partial ones; none rejected, none failed; the last
    // converted whole.
    for (const std::string& s : {"result=\"ok\"} 3\n"s, "result=\"partial\"} 3\n"s,
                                 "result=\"rejected\"} 0\n"s, "result=\"failed\"} 0\n"s})
        EXPECT_THAT(sScrapeEnd, HasSubstr(s));
    EXPECT_THAT(sScrapeEnd, HasSubstr(",channel=\"1\",caption"));

    // Standard error: the format line's change once, each fault once when it began, and a
    // line when the reads were whole again.
    const auto nErr = [&](const std::string& s) {
        int n = 0;
        for (std::size_t i = gx.sErr.find(s); i != std::string::npos; i = gx.sErr.find(s, i + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(nErr("the device's format line changed from \"hhhhsttthhhhsttt\" to \"hhhhsttthhhhstttb\""), 1)
        << gx.sErr;
    EXPECT_EQ(nErr("Partial reading: "), 2) << gx.sErr;
    EXPECT_EQ(nErr("1 \"0+25\", 3 \"1+17\""), 1) << gx.sErr;
    EXPECT_EQ(nErr("0 \"\\x00512\""), 1) << gx.sErr;
    EXPECT_EQ(nErr("The reads give whole readings again"), 1) << gx.sErr;
    EXPECT_THAT(gx.sErr, Not(HasSubstr("XDG_RUNTIME_DIR"))) << gx.sErr;

    // The data log is a text file: no byte below 0x20 but tab, CR and LF.
    const std::string sLog = ReadFileBytes(gx.dir.File(QStringLiteral("DtLgGX512.txt")));
    const std::vector<std::string> lsRecords = lsDataLogRecords(sLog);
    ASSERT_EQ(lsRecords.size(), 6u) << sLog;
    EXPECT_THAT(lsRecords[4], HasSubstr(",0,255,?512, +215,"));
    for (const char c : sLog)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n')
            << int(static_cast<unsigned char>(c));
}

// Seven lines at the start and nothing else before the first read; a cycle without a
// read says nothing; at the end, how many records and where.
TEST(HeadlessLines, SevenStartLinesOneLinePerReadAndTheCountAtTheEnd)
{
    TSequenceDevice device({sDevicePageWithDataLine("0512+2150487-0121")});
    const std::string sHost = "admin:pw#1@127.0.0.1:" + std::to_string(device.Port());
    // A read every 11 cycles: the first cycle reads, the 10 after it do not.
    TProgram gx("[MainElements]\r\nIPAddr=" + sHost +
                "\r\nPage=index.htm\r\nHowOftenCrudeControl=11\r\n[OtherParamSettings]\r\nMetricsPort=0\r\n");
    ASSERT_TRUE(gx.boWaitForLines("Record: ", 1, 30000)) << gx.sOut << gx.sErr;
    const std::string sAtFirstRead = gx.sOut;
    // Ten idle cycles of 6 s, then most of the next.
    QThread::msleep(10 * 6000 + 3000);
    gx.Read();
    const std::string sAfterIdle = gx.sOut;
    gx.Stop();
    ASSERT_EQ(gx.proc.exitCode(), 0) << gx.sErr;

    const std::string sFolder = QDir(gx.dir.Path()).absolutePath().toStdString();
    const std::vector<std::string> ls = TProgram::lsLines(sAtFirstRead);
    ASSERT_EQ(ls.size(), 8u) << sAtFirstRead;
    EXPECT_EQ(ls[0], "Device: admin:***@127.0.0.1:" + std::to_string(device.Port()));
    EXPECT_EQ(ls[1],
              "Page: index.htm, at admin:***@127.0.0.1:" + std::to_string(device.Port()) + "/index.htm");
    EXPECT_EQ(ls[2], "Read period: 66 s (every 11 cycles of 6 s)");
    EXPECT_EQ(ls[3], "Data log: " + sFolder + "/DtLgGX512.txt");
    EXPECT_EQ(ls[4], "Settings file: " + sFolder + "/GX512ini.txt");
    EXPECT_EQ(ls[5], "Image: " + sFolder + "/tmp.jpg");
    EXPECT_THAT(ls[6], HasSubstr("Prometheus export: off"));
    EXPECT_EQ(ls[7].rfind("Record: ", 0), 0u) << ls[7];
    EXPECT_EQ(sAfterIdle, sAtFirstRead); // the idle cycles said nothing
    EXPECT_EQ(gx.sOut, sAtFirstRead + "Records written: 1, to the data log " + sFolder + "/DtLgGX512.txt\n");
    EXPECT_EQ(gx.sErr, ""); // no warning on a normal start
}

// A device whose answer is no page: an interim status, or a header line without end. The
// real program's line for the read names the reason.
struct TNoPageCase {
    const char* sName;
    TRawServer::EMode eMode;
    std::string sReply;
    const char* sTold;
};

class NoPage : public testing::TestWithParam<TNoPageCase> {};

TEST_P(NoPage, TheReadFailsAndSaysWhy)
{
    const TNoPageCase& c = GetParam();
    TRawServer device(c.eMode, c.sReply);
    TProgram gx("[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nMetricsPort=0\r\n");
    ASSERT_TRUE(gx.boWaitForLines("Read failed: ", 1, 30000)) << gx.sOut << gx.sErr;
    gx.Stop();
    EXPECT_THAT(gx.sOut, HasSubstr("\nRead failed: "s + c.sTold + "\n"));
    EXPECT_THAT(gx.sOut, Not(HasSubstr("Record: ")));
}

const TNoPageCase kNoPages[] = {
    {"Status101", TRawServer::EMode::Reply,
     "HTTP/1.0 101 Switching\r\n\r\n" + sDevicePageWithDataLine("0512+2150487-0121"),
     "HTTP status 101, an interim answer, and no final one followed"},
    {"Status199", TRawServer::EMode::Reply,
     "HTTP/1.0 199 Odd\r\n\r\n" + sDevicePageWithDataLine("0512+2150487-0121"),
     "HTTP status 199, an interim answer, and no final one followed"},
    {"HeaderWithoutEnd", TRawServer::EMode::Endless, "HTTP/1.0 200 OK\r\nX-Big: ",
     "the device's answer has a header larger than the HTTP client takes (100 KB)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoPage, testing::ValuesIn(kNoPages),
                         [](const auto& info) { return std::string(info.param.sName); });

} // namespace
