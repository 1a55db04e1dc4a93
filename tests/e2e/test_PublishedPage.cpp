// The published page as a visitor sees it: the program's windows publish into a folder
// that a real nginx serves on 127.0.0.1, and a real headless Chromium loads the page.
// The page is checked in the browser's DOM, through a test-only wrapper page whose
// script reads the published page in a frame of the same origin; the published page
// itself carries no script. Screenshots are kept in the build folder.

#include "tests/common/GX512Rig.h"
#include "tests/common/LogMaker.h"
#include "tests/common/RawClient.h"
#include "tests/common/SimProcess.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ksNginx = "/usr/sbin/nginx";
const QString ksChromium = "/usr/bin/chromium";

// A TCP socket and the address 127.0.0.1:iPort; the socket is -1 on failure.
int iBoundSocket(int iPort, sockaddr_in& a)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(iPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd;
}

bool boAccepts(int iPort)
{
    sockaddr_in a{};
    const int fd = iBoundSocket(iPort, a);
    const bool boOk = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        ::close(fd);
    return boOk;
}

// nginx with a configuration, prefix, pid file and logs of its own, serving sRoot on a
// free port of 127.0.0.1; stopped when the object goes.
class TNginx {
public:
    explicit TNginx(const QString& sRoot)
    {
        m_iPort = iFreePort();
        const QString sConf = m_dir.filePath("nginx.conf");
        const QString sText = QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
  access_log %1/access.log;
  client_body_temp_path %1/body;
  proxy_temp_path %1/proxy;
  fastcgi_temp_path %1/fastcgi;
  uwsgi_temp_path %1/uwsgi;
  scgi_temp_path %1/scgi;
  types { text/html html; image/png png; image/jpeg jpg; }
  server {
    listen 127.0.0.1:%2;
    root %3;
  }
}
)")
                                  .arg(m_dir.path(), QString::number(m_iPort), sRoot);
        WriteFileBytes(sConf, sText.toStdString());
        m_proc.setProgram(ksNginx);
        m_proc.setArguments({"-p", m_dir.path(), "-c", sConf, "-e", m_dir.filePath("error.log")});
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && m_proc.state() == QProcess::Running) {
            if (boAccepts(m_iPort)) {
                m_boUp = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~TNginx()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool boUp() const { return m_boUp; }
    QString sUrl(const QString& sFile) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_iPort).arg(sFile);
    }
    std::string sErrorLog() const { return ReadFileBytes(m_dir.filePath("error.log")); }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_iPort = 0;
    bool m_boUp = false;
};

// One headless Chromium run with a fresh profile; its standard output, or why it failed.
struct TBrowserRun {
    bool boOk = false;
    std::string sOut;
    std::string sWhy;
};

TBrowserRun RunChromium(const QStringList& lsArgs)
{
    QTemporaryDir profile;
    QProcess p;
    p.setProgram(ksChromium);
    p.setArguments(QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                               "--no-first-run", "--disable-background-networking",
                               "--disable-component-update", "--disable-sync",
                               "--user-data-dir=" + profile.path()} +
                   lsArgs);
    p.start();
    TBrowserRun r;
    if (!p.waitForStarted(10000)) {
        r.sWhy = p.errorString().toStdString();
        return r;
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.sWhy = "chromium took more than 60 s";
        return r;
    }
    r.sOut = p.readAllStandardOutput().toStdString();
    r.boOk = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.boOk)
        r.sWhy = "exit " + std::to_string(p.exitCode()) + ": " + p.readAllStandardError().toStdString();
    return r;
}

// The wrapper's report: one "name=value" per line, read from the published page's DOM.
const char* const ksWrapper = R"(<!DOCTYPE html>
<html><body>
<iframe id="f" src="gx.html" width="900" height="600"></iframe>
<pre id="result">not loaded</pre>
<script>
window.addEventListener('load', function () {
  var d = document.getElementById('f').contentDocument;
  var out = [];
  var imgs = d.querySelectorAll('img');
  out.push('images=' + imgs.length);
  imgs.forEach(function (im) { out.push(im.id + '=' + (im.complete ? im.naturalWidth : 0)); });
  var st = d.getElementById('state');
  out.push('state=' + st.className + ':' + st.textContent);
  out.push('stateColour=' + getComputedStyle(st).color);
  for (var n = 0; n < 4; ++n) out.push('value' + n + '=' + d.getElementById('value' + n).textContent);
  out.push('flag=' + d.getElementById('flag').textContent);
  out.push('note=' + d.getElementById('note').textContent);
  out.push('scripts=' + d.querySelectorAll('script').length);
  document.getElementById('result').textContent = out.join('\n');
});
</script>
</body></html>
)";

std::map<std::string, std::string> ReportOf(const std::string& sDom)
{
    std::map<std::string, std::string> m;
    const QRegularExpressionMatch match =
        QRegularExpression(R"(<pre id="result">([^<]*)</pre>)").match(QString::fromStdString(sDom));
    if (!match.hasMatch())
        return m;
    // The dump serialises the report's text with markup characters escaped.
    QString sReport = match.captured(1);
    for (const auto& [sFrom, sTo] :
         {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"},
          std::pair{"&amp;", "&"}})
        sReport.replace(QLatin1String(sFrom), QLatin1String(sTo));
    for (const QString& s : sReport.split('\n')) {
        const qsizetype i = s.indexOf('=');
        if (i > 0)
            m[s.left(i).toStdString()] = s.mid(i + 1).toStdString();
    }
    return m;
}

QString sArtifact(const QString& sName)
{
    const QString sFolder = QDir(sBuildDir()).filePath("test-artifacts");
    QDir().mkpath(sFolder);
    return QDir(sFolder).filePath(sName);
}

// The device's data line as the program last fetched it (line 9 of the scratch file).
std::string sDataLineFetched(const TGX512Rig& rig)
{
    const QStringList ls =
        QString::fromStdString(ReadFileBytes(rig.dir.File("ScratchFileGX512.txt"))).split("\r\n");
    return ls.size() > 8 ? ls[8].toStdString() : std::string();
}

TEST(PublishedPageInABrowser, ValuesStaleMarkAndAllFiveImagesShow)
{
    if (!QFileInfo(ksNginx).isExecutable() || !QFileInfo(ksChromium).isExecutable())
        GTEST_SKIP() << "nginx or chromium is not installed (scripts/setup.sh installs them)";

    QTemporaryDir www;
    auto sim = std::make_unique<TSimProcess>();
    TGX512Rig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File("GX512ini.txt"),
                       "[MainElements]\r\nIPAddr=" + sim->HostAndPort() +
                           "\r\nWhatSourceIs=Greenhouse <script>alert(1)</script>\r\nSaveToStaticFN=" +
                           QDir(www.path()).filePath("gx").toStdString() +
                           "\r\n[OtherParamSettings]\r\nPublishPage=1\r\n");
    });
    // A week of history in the log, with a day missing, for the views to show.
    rig.clock.dtNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0));
    const TLocalMinute iNow = iLocalMinuteOf(rig.clock.dtNow);
    std::vector<std::string> ls = lsNoticeLines();
    for (TLocalMinute i = iNow - 8 * kMinutesPerDay; i < iNow; i += 3) {
        const TCivilMinute c = CivilOf(i);
        if (c.day != 12)
            ls.push_back(sLogRecord(c, {512 + (i / 7) % 50, 200 + (i / 30) % 40, 480, 170}, c.hour % 3 == 0,
                                    i % 99999));
    }
    WriteLogLines(rig.dir.File("DtLgGX512.txt").toStdString(), ls);
    rig.Activate();
    ASSERT_TRUE(rig.f1->cbPublishPage->isChecked());
    ASSERT_TRUE(rig.core->boCanWriteToImageFile());
    WriteFileBytes(QDir(www.path()).filePath("check.html"), ksWrapper);

    TNginx nginx(www.path());
    ASSERT_TRUE(nginx.boUp()) << nginx.sErrorLog();

    // Cycle 0 reads the device and scrolls: the image, the views and the page appear.
    rig.RunCycles(1);
    const std::string sLine = sDataLineFetched(rig);
    ASSERT_EQ(sLine.size(), 17u) << sLine;
    ASSERT_TRUE(QFileInfo::exists(QDir(www.path()).filePath("gx.html")));

    TBrowserRun run = RunChromium({"--virtual-time-budget=5000", "--dump-dom", nginx.sUrl("check.html")});
    ASSERT_TRUE(run.boOk) << run.sWhy;
    std::map<std::string, std::string> m = ReportOf(run.sOut);
    ASSERT_FALSE(m.empty()) << run.sOut;
    EXPECT_EQ(m["images"], "5");
    for (const char* sImg : {"strip", "view-day", "view-week", "view-month", "view-year"})
        EXPECT_GT(std::atoi(m[sImg].c_str()), 0) << sImg << " did not load";
    EXPECT_EQ(m["value0"], sLine.substr(0, 4));
    EXPECT_EQ(m["value1"], sLine.substr(4, 4));
    EXPECT_EQ(m["value2"], sLine.substr(8, 4));
    EXPECT_EQ(m["value3"], sLine.substr(12, 4));
    EXPECT_EQ(m["flag"], sLine[16] == '0' ? "0" : "1");
    EXPECT_EQ(m["note"], "Greenhouse <script>alert(1)</script>");
    EXPECT_EQ(m["scripts"], "0");
    EXPECT_EQ(m["state"].rfind("state fresh:", 0), 0u) << m["state"];
    run = RunChromium(
        {"--window-size=900,2300", "--screenshot=" + sArtifact("published-page.png"), nginx.sUrl("gx.html")});
    EXPECT_TRUE(run.boOk) << run.sWhy;

    // The device goes away; 70 s later the next read fails, and the page it writes
    // says that the reading is stale.
    sim.reset();
    rig.clock.dtNow = rig.clock.dtNow.addSecs(70);
    rig.RunCycles(3);
    run = RunChromium({"--virtual-time-budget=5000", "--dump-dom", nginx.sUrl("check.html")});
    ASSERT_TRUE(run.boOk) << run.sWhy;
    m = ReportOf(run.sOut);
    EXPECT_EQ(m["state"].rfind("state stale:STALE: the last reading is 70 seconds old", 0), 0u) << m["state"];
    EXPECT_EQ(m["stateColour"], "rgb(160, 0, 0)");
    EXPECT_EQ(m["value1"], sLine.substr(4, 4)); // the values as last read
    for (const char* sImg : {"strip", "view-day", "view-week", "view-month", "view-year"})
        EXPECT_GT(std::atoi(m[sImg].c_str()), 0) << sImg << " did not load";

    // The page itself, straight from the server.
    run = RunChromium({"--dump-dom", nginx.sUrl("gx.html")});
    ASSERT_TRUE(run.boOk) << run.sWhy;
    EXPECT_NE(run.sOut.find("class=\"state stale\">STALE:"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("Greenhouse &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    run = RunChromium({"--window-size=900,2300", "--screenshot=" + sArtifact("published-page-stale.png"),
                       nginx.sUrl("gx.html")});
    EXPECT_TRUE(run.boOk) << run.sWhy;
    EXPECT_GT(QFileInfo(sArtifact("published-page-stale.png")).size(), 1000);
}

} // namespace
