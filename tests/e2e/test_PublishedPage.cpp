// The published page as a visitor sees it: the program's windows publish into their publish
// folder, which a real nginx serves on 127.0.0.1 with the README's recipe (its worker
// another user), and a real headless Chromium loads the page.
// The page is checked in the browser's DOM, through a test-only wrapper page whose
// script reads the published page in a frame of the same origin, or through Chromium's
// DevTools protocol on a pipe, which also emulates a phone. Screenshots are kept in the
// build folder.

#include "history/HistoryChart.h"
#include "history/PagePublisher.h"
#include "history/PublishedPage.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LogMaker.h"
#include "tests/common/RawClient.h"
#include "tests/common/SimProcess.h"
#include "tests/common/StartedChild.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ksNginx = QStringLiteral("/usr/sbin/nginx");
const QString ksChromium = QStringLiteral("/usr/bin/chromium");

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
// With boWorkerOfAnotherUser (and the test run as root), nginx's worker runs as nobody, as
// a system's nginx runs its workers as www-data: it reads only what the modes let others read.
class TNginx {
public:
    explicit TNginx(const QString& sRoot, bool boWorkerOfAnotherUser = false)
    {
        m_iPort = iFreePort();
        const QString sConf = m_dir.filePath(QStringLiteral("nginx.conf"));
        const QString sProcesses =
            boWorkerOfAnotherUser
                ? QStringLiteral("master_process on;\nworker_processes 1;\nuser nobody nogroup;")
                : QStringLiteral("master_process off;");
        const QString sText = QStringLiteral(R"(daemon off;
%4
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
    index index.html;
  }
}
)")
                                  .arg(m_dir.path(), QString::number(m_iPort), sRoot, sProcesses);
        WriteFileBytes(sConf, sText.toStdString());
        m_proc.setProgram(ksNginx);
        m_proc.setArguments({QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"), sConf,
                             QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log"))});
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
    std::string sErrorLog() const { return ReadFileBytes(m_dir.filePath(QStringLiteral("error.log"))); }
    // The status line of a GET of sPath, sent as it stands.
    std::string sStatusOf(const std::string& sPath) const
    {
        TRawClient c(m_iPort);
        c.boSend("GET " + sPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        return sStatusLine(c.sReceiveAll(std::chrono::milliseconds(5000)));
    }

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

// Chromium's home and XDG folders, all in sHome: it writes nothing into the user's own.
QProcessEnvironment BrowserEnvironment(const QString& sHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), sHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sHome + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), sHome + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sHome + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), sHome + QStringLiteral("/.local/state"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

// Chromium's sandbox cannot run as root; as any other user it stays on.
QStringList lsSandboxArgs()
{
    return ::geteuid() == 0 ? QStringList{QStringLiteral("--no-sandbox")} : QStringList{};
}

TBrowserRun RunChromium(const QStringList& lsArgs)
{
    QTemporaryDir profile;
    QProcess p;
    p.setProgram(ksChromium);
    p.setArguments(
        QStringList{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--user-data-dir=") + profile.filePath(QStringLiteral("profile"))} +
        lsSandboxArgs() + lsArgs);
    p.setProcessEnvironment(BrowserEnvironment(profile.path()));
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
<iframe id="f" src="index.html" width="900" height="600"></iframe>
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
        QRegularExpression(QStringLiteral(R"(<pre id="result">([^<]*)</pre>)"))
            .match(QString::fromStdString(sDom));
    if (!match.hasMatch())
        return m;
    // The dump serialises the report's text with markup characters escaped.
    QString sReport = match.captured(1);
    for (const auto& [sFrom, sTo] :
         {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"},
          std::pair{"&amp;", "&"}})
        sReport.replace(QLatin1String(sFrom), QLatin1String(sTo));
    for (const QString& s : sReport.split(u'\n')) {
        const qsizetype i = s.indexOf(u'=');
        if (i > 0)
            m[s.left(i).toStdString()] = s.mid(i + 1).toStdString();
    }
    return m;
}

QString sArtifact(const QString& sName)
{
    const QString sFolder = QDir(sBuildDir()).filePath(QStringLiteral("test-artifacts"));
    QDir().mkpath(sFolder);
    return QDir(sFolder).filePath(sName);
}

// The device's data line as the program last fetched it (line 9 of the scratch file).
std::string sDataLineFetched(const TGX512Rig& rig)
{
    const QStringList ls =
        QString::fromStdString(ReadFileBytes(rig.dir.File(QStringLiteral("ScratchFileGX512.txt"))))
            .split(QStringLiteral("\r\n"));
    return ls.size() > 8 ? ls[8].toStdString() : std::string();
}

TEST(PublishedPageInABrowser, ValuesStaleMarkAndAllFiveImagesShowServedByTheReadmesRecipe)
{
#if defined(__SANITIZE_THREAD__)
    // The browser is forked from this process while the harvest's threads run; after such a
    // fork ThreadSanitizer reports the fetch worker's locked queue as a race.
    GTEST_SKIP() << "forks the browser from a process that runs threads: not under ThreadSanitizer";
#endif
    if (!QFileInfo(ksNginx).isExecutable() || !QFileInfo(ksChromium).isExecutable())
        GTEST_SKIP() << "nginx or chromium is not installed (scripts/setup.sh installs them)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "an nginx whose worker is another user is started by root";

    auto sim = std::make_unique<TSimProcess>();
    TGX512Rig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=" + sim->HostAndPort() +
                           "\r\nWhatSourceIs=Greenhouse <script>alert(1)</script>\r\nSaveToStaticFN=" +
                           dir.File(QStringLiteral("gx")).toStdString() +
                           "\r\n[OtherParamSettings]\r\nPublishPage=1\r\n");
    });
    // A week of history in the log, with a day missing, for the views to show. The clock
    // is the browser's, to the second: the page's own script compares its written time
    // with it.
    rig.clock.dtNow = QDateTime::currentDateTime();
    rig.clock.dtNow.setTime(QTime(rig.clock.dtNow.time().hour(), rig.clock.dtNow.time().minute(),
                                  rig.clock.dtNow.time().second()));
    const TLocalMinute iNow = iLocalMinuteOf(rig.clock.dtNow);
    std::vector<std::string> ls = lsNoticeLines();
    const int iMissingDay = CivilOf(iNow - 4 * kMinutesPerDay).day;
    for (TLocalMinute i = iNow - 8 * kMinutesPerDay; i < iNow; i += 3) {
        const TCivilMinute c = CivilOf(i);
        if (c.day != iMissingDay)
            ls.push_back(sLogRecord(c, {512 + int((i / 7) % 50), 200 + int((i / 30) % 40), 480, 170},
                                    c.hour % 3 == 0, i % 99999));
    }
    WriteLogLines(rig.dir.File(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);
    rig.Activate();
    ASSERT_TRUE(rig.f1->cbPublishPage->isChecked());
    ASSERT_TRUE(rig.core->boCanWriteToImageFile());
    // Cycle 0 reads the device and scrolls: the image, the views and the page appear.
    rig.RunCycles(1);
    const std::string sLine = sDataLineFetched(rig);
    ASSERT_EQ(sLine.size(), 17u) << sLine;
    const QString sPublic = rig.dir.File(QStringLiteral("public"));
    ASSERT_TRUE(QFileInfo::exists(QDir(sPublic).filePath(QStringLiteral("index.html"))));
    WriteFileBytes(QDir(sPublic).filePath(QStringLiteral("check.html")), ksWrapper);

    // The working folder is private, as a home folder is on Debian: nginx's worker is refused.
    ASSERT_TRUE(
        QFile::setPermissions(rig.dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TNginx nginx(sPublic, true);
    ASSERT_TRUE(nginx.boUp()) << nginx.sErrorLog();
    EXPECT_EQ(nginx.sStatusOf("/"), "HTTP/1.1 403 Forbidden");
    // The README's recipe: the folders on the way to the publish folder may be passed
    // through by others (o+x), not listed; the published files are readable by all.
    ASSERT_EQ(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("o+x"), rig.dir.Path()}), 0);
    EXPECT_EQ(nginx.sStatusOf("/"), "HTTP/1.1 200 OK") << nginx.sErrorLog();
    EXPECT_EQ(nginx.sStatusOf("/day-narrow.png"), "HTTP/1.1 200 OK");
    for (const char* sPath :
         {"/DtLgGX512.txt", "/ScratchFileGX512.txt", "/GX512ini.txt", "/DtLgGX512.journal"})
        EXPECT_EQ(nginx.sStatusOf(sPath), "HTTP/1.1 404 Not Found") << sPath;
    EXPECT_NE(nginx.sStatusOf("/../DtLgGX512.txt").substr(0, 12), "HTTP/1.1 200");

    TBrowserRun run = RunChromium({QStringLiteral("--virtual-time-budget=5000"), QStringLiteral("--dump-dom"),
                                   nginx.sUrl(QStringLiteral("check.html"))});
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
    EXPECT_EQ(m["scripts"], "1"); // the page's own stale check
    EXPECT_EQ(m["state"].rfind("state fresh:", 0), 0u) << m["state"];
    run = RunChromium({QStringLiteral("--window-size=900,2300"),
                       QStringLiteral("--screenshot=") + sArtifact(QStringLiteral("published-page.png")),
                       nginx.sUrl(QStringLiteral(""))});
    EXPECT_TRUE(run.boOk) << run.sWhy;

    // The device goes away; 70 s later the next read fails, and the page it writes
    // says that the reading is stale.
    sim.reset();
    rig.clock.dtNow = rig.clock.dtNow.addSecs(70);
    rig.RunCycles(3);
    run = RunChromium({QStringLiteral("--virtual-time-budget=5000"), QStringLiteral("--dump-dom"),
                       nginx.sUrl(QStringLiteral("check.html"))});
    ASSERT_TRUE(run.boOk) << run.sWhy;
    m = ReportOf(run.sOut);
    EXPECT_EQ(m["state"].rfind("state stale:STALE: the last reading is 70 seconds old", 0), 0u) << m["state"];
    EXPECT_EQ(m["stateColour"], "rgb(160, 0, 0)");
    EXPECT_EQ(m["value1"], sLine.substr(4, 4)); // the values as last read
    for (const char* sImg : {"strip", "view-day", "view-week", "view-month", "view-year"})
        EXPECT_GT(std::atoi(m[sImg].c_str()), 0) << sImg << " did not load";

    // The page itself, straight from the server.
    run = RunChromium({QStringLiteral("--dump-dom"), nginx.sUrl(QStringLiteral(""))});
    ASSERT_TRUE(run.boOk) << run.sWhy;
    EXPECT_NE(run.sOut.find("class=\"state stale\">STALE:"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("Greenhouse &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    run =
        RunChromium({QStringLiteral("--window-size=900,2300"),
                     QStringLiteral("--screenshot=") + sArtifact(QStringLiteral("published-page-stale.png")),
                     nginx.sUrl(QStringLiteral(""))});
    EXPECT_TRUE(run.boOk) << run.sWhy;
    EXPECT_GT(QFileInfo(sArtifact(QStringLiteral("published-page-stale.png"))).size(), 1000);
}

// ---- The page alone, in a browser driven through its DevTools protocol ----

// Headless Chromium with the DevTools protocol on a pipe (its descriptors 3 and 4): the
// test calls methods and reads their results, and can emulate a phone, which the
// command line alone cannot.
class TDevToolsBrowser {
public:
    TDevToolsBrowser()
    {
        int aToBrowser[2], aFromBrowser[2];
        if (::pipe2(aToBrowser, O_CLOEXEC) != 0 || ::pipe2(aFromBrowser, O_CLOEXEC) != 0)
            return;
        const std::string sProfile =
            "--user-data-dir=" + m_profile.filePath(QStringLiteral("profile")).toStdString();
        // Its home and XDG folders in the profile's folder; the sandbox on unless root.
        std::vector<std::string> lsEnv;
        for (const QString& sVar : BrowserEnvironment(m_profile.path()).toStringList())
            lsEnv.push_back(sVar.toStdString());
        std::vector<char*> lpEnv;
        for (std::string& sVar : lsEnv)
            lpEnv.push_back(sVar.data());
        lpEnv.push_back(nullptr);
        std::vector<std::string> lsArgs{"chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--allow-file-access-from-files",
                                        "--remote-debugging-pipe",
                                        sProfile};
        for (const QString& sArg : lsSandboxArgs())
            lsArgs.push_back(sArg.toStdString());
        lsArgs.push_back("about:blank");
        std::vector<char*> lpArgs;
        for (std::string& sArg : lsArgs)
            lpArgs.push_back(sArg.data());
        lpArgs.push_back(nullptr);
        const QByteArray baProgram = ksChromium.toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            // dup2 clears close-on-exec on the copies at 3 and 4.
            if (::dup2(aToBrowser[0], 3) < 0 || ::dup2(aFromBrowser[1], 4) < 0)
                ::_exit(127);
            const int fdNull = ::open("/dev/null", O_WRONLY);
            ::dup2(fdNull, 1);
            ::dup2(fdNull, 2);
            ::execve(baProgram.constData(), lpArgs.data(), lpEnv.data());
            ::_exit(127);
        }
        ::close(aToBrowser[0]);
        ::close(aFromBrowser[1]);
        m_fdTo = aToBrowser[1];
        m_fdFrom = aFromBrowser[0];
    }
    ~TDevToolsBrowser()
    {
        if (m_pid <= 0)
            return;
        Call(QStringLiteral("Browser.close"), {});
        ::close(m_fdTo);
        ::close(m_fdFrom);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            QThread::msleep(50);
        }
        boSignalStartedChild(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    TDevToolsBrowser(const TDevToolsBrowser&) = delete;
    TDevToolsBrowser& operator=(const TDevToolsBrowser&) = delete;

    // The result of a method, or an object holding "error".
    QJsonObject Call(const QString& sMethod, const QJsonObject& params, const QString& sSession = {})
    {
        const int iId = ++m_iLastId;
        QJsonObject msg{{QStringLiteral("id"), iId},
                        {QStringLiteral("method"), sMethod},
                        {QStringLiteral("params"), params}};
        if (!sSession.isEmpty())
            msg[QStringLiteral("sessionId")] = sSession;
        const QByteArray ba = QJsonDocument(msg).toJson(QJsonDocument::Compact) + '\0';
        if (!boSendAll(ba))
            return {{QStringLiteral("error"), QStringLiteral("cannot write to the browser")}};
        while (true) {
            const std::optional<QJsonObject> o = oNextMessage();
            if (!o)
                return {{QStringLiteral("error"), QStringLiteral("no answer from the browser")}};
            if ((*o)[QStringLiteral("id")].toInt() != iId)
                continue; // an event, or an answer to someone else
            return o->contains(QStringLiteral("error"))
                       ? QJsonObject{{QStringLiteral("error"), (*o)[QStringLiteral("error")]}}
                       : (*o)[QStringLiteral("result")].toObject();
        }
    }

    // A page target with its own session, at the given size; a phone when boMobile.
    QString sOpenPage(int iWidth, int iHeight, bool boMobile)
    {
        const QString sTarget =
            Call(QStringLiteral("Target.createTarget"),
                 {{QStringLiteral("url"), QStringLiteral("about:blank")}})[QStringLiteral("targetId")]
                .toString();
        const QString sSession = Call(QStringLiteral("Target.attachToTarget"),
                                      {{QStringLiteral("targetId"), sTarget},
                                       {QStringLiteral("flatten"), true}})[QStringLiteral("sessionId")]
                                     .toString();
        Call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), iWidth},
              {QStringLiteral("height"), iHeight},
              {QStringLiteral("deviceScaleFactor"), boMobile ? 3 : 1},
              {QStringLiteral("mobile"), boMobile}},
             sSession);
        if (boMobile)
            Call(QStringLiteral("Emulation.setTouchEmulationEnabled"), {{QStringLiteral("enabled"), true}},
                 sSession);
        return sSession;
    }

    // Loads the address and waits until the document and its images are complete.
    bool boLoad(const QString& sSession, const QString& sUrl)
    {
        Call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), sUrl}}, sSession);
        for (int i = 0; i < 200; ++i) {
            if (sEvaluate(sSession,
                          QStringLiteral(
                              "document.readyState === 'complete' && "
                              "Array.from(document.images).every(function (im) { return im.complete; })")) ==
                QStringLiteral("true"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The value of a JavaScript expression, as text.
    QString sEvaluate(const QString& sSession, const QString& sExpression)
    {
        const QJsonObject r = Call(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), QStringLiteral("String(") + sExpression + QStringLiteral(")")},
             {QStringLiteral("returnByValue"), true}},
            sSession);
        return r[QStringLiteral("result")].toObject()[QStringLiteral("value")].toString();
    }

    bool boScreenshot(const QString& sSession, const QString& sPath)
    {
        const QJsonObject r = Call(QStringLiteral("Page.captureScreenshot"),
                                   {{QStringLiteral("format"), QStringLiteral("png")},
                                    {QStringLiteral("captureBeyondViewport"), true}},
                                   sSession);
        const QByteArray ba = QByteArray::fromBase64(r[QStringLiteral("data")].toString().toLatin1());
        if (ba.isEmpty())
            return false;
        WriteFileBytes(sPath, ba.toStdString());
        return true;
    }

    bool boStarted() const { return m_pid > 0; }

private:
    bool boSendAll(const QByteArray& ba)
    {
        for (qsizetype i = 0; i < ba.size();) {
            const ssize_t n = ::write(m_fdTo, ba.constData() + i, std::size_t(ba.size() - i));
            if (n <= 0)
                return false;
            i += n;
        }
        return true;
    }

    std::optional<QJsonObject> oNextMessage()
    {
        while (true) {
            const qsizetype iEnd = m_baIn.indexOf('\0');
            if (iEnd >= 0) {
                const QByteArray ba = m_baIn.left(iEnd);
                m_baIn.remove(0, iEnd + 1);
                return QJsonDocument::fromJson(ba).object();
            }
            pollfd p{m_fdFrom, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return std::nullopt;
            char ac[65536];
            const ssize_t n = ::read(m_fdFrom, ac, sizeof ac);
            if (n <= 0)
                return std::nullopt;
            m_baIn.append(ac, n);
        }
    }

    QTemporaryDir m_profile;
    pid_t m_pid = -1;
    int m_fdTo = -1, m_fdFrom = -1;
    int m_iLastId = 0;
    QByteArray m_baIn;
};

// A page and its images as the publisher writes them into the publish folder, from a day
// of readings; a long device address and note that must wrap on a phone.
class PageInAFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(ksChromium).isExecutable())
            GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
        QImage strip(700, 200, QImage::Format_RGB32);
        strip.fill(Qt::black);
        const QDateTime dtNow = QDateTime::currentDateTime();
        std::vector<std::string> ls = lsNoticeLines();
        const TLocalMinute iNow = iLocalMinuteOf(dtNow);
        for (TLocalMinute i = iNow - kMinutesPerDay; i < iNow; i += 5)
            ls.push_back(
                sLogRecord(CivilOf(i), {500 + int(i % 40), 210, 480, 170}, i % 7 == 0, int(i % 9999)));
        WriteLogLines(m_dir.filePath(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);
        TPublishRequest rq;
        rq.sPublishFolder = sFolder();
        rq.imgStripChart = strip;
        rq.sLogPath = m_dir.filePath(QStringLiteral("DtLgGX512.txt")).toStdString();
        rq.dtNow = dtNow;
        rq.style = ChartStyleOf(
            {0xFF0000, 0x00A000, 0x0000FF, 0x808000, 0xFF00FF}, {0, 0xFF0000},
            {QStringLiteral("60 deg F"), QStringLiteral("Tture on P0"), QStringLiteral("70 deg F"),
             QStringLiteral("Tture on P1")},
            {}, {QStringLiteral(""), QStringLiteral("deg F"), QStringLiteral(""), QStringLiteral("deg F")});
        rq.facts = Facts(0);
        const QStringList lsWhy = m_publisher.lsPublish(rq);
        ASSERT_TRUE(lsWhy.isEmpty()) << lsWhy.join(u'\n').toStdString();
    }

    QString sFolder() const { return m_dir.filePath(QStringLiteral("public")); }

    TPageFacts Facts(int iAgeSeconds) const
    {
        TPageFacts f;
        f.sDeviceAddress = QStringLiteral(
            "http://greenhouse-north-wing-sensor-array-0017.example.net:8512/readings/index.htm");
        f.sNote = QStringLiteral("Greenhouse north wing, bench 4, under the misting line");
        f.dtWritten = QDateTime::currentDateTime().addSecs(-iAgeSeconds);
        f.odtLastReading = f.dtWritten.addSecs(-10);
        f.sValue = {"0512", "+215", "0487", "-012"};
        f.sCaption = {QStringLiteral("60 deg F"), QStringLiteral("Tture on P0"), QStringLiteral("70 deg F"),
                      QStringLiteral("Tture on P1")};
        f.sUnit = {QStringLiteral(""), QStringLiteral("deg F"), QStringLiteral(""), QStringLiteral("deg F")};
        f.iReadPeriodSeconds = 18;
        return f;
    }

    // The page rewritten as if iAgeSeconds ago (by this computer's clock) with a reading
    // 10 s older than that; its views as the publisher drew them.
    QString sWritePage(int iAgeSeconds)
    {
        TPublishRequest rq;
        rq.sPublishFolder = sFolder();
        rq.facts = Facts(iAgeSeconds);
        const QStringList lsWhy = m_publisher.lsPublishPage(rq);
        EXPECT_TRUE(lsWhy.isEmpty()) << lsWhy.join(u'\n').toStdString();
        return QUrl::fromLocalFile(QDir(sFolder()).filePath(QStringLiteral("index.html"))).toString();
    }

    QTemporaryDir m_dir;
    TPagePublisher m_publisher;
};

TEST_F(PageInAFolder, FitsAPhoneAndADesktopWithTheStripChartInProportion)
{
    const QString sUrl = sWritePage(5);
    TDevToolsBrowser browser;
    ASSERT_TRUE(browser.boStarted());
    struct TCase {
        int iWidth, iHeight;
        bool boMobile;
        const char* sShot;
        int iStripWidth; // 0: narrower than the natural 700
    };
    for (const TCase& c : {TCase{390, 844, true, "published-page-390-phone.png", 0},
                           TCase{1280, 900, false, "published-page-1280.png", 700}}) {
        const QString sSession = browser.sOpenPage(c.iWidth, c.iHeight, c.boMobile);
        ASSERT_FALSE(sSession.isEmpty());
        ASSERT_TRUE(browser.boLoad(sSession, sUrl)) << c.iWidth;
        // Laid out at the device's width, never wider.
        EXPECT_EQ(browser.sEvaluate(sSession, QStringLiteral("window.innerWidth")).toInt(), c.iWidth);
        EXPECT_LE(browser.sEvaluate(sSession, QStringLiteral("document.documentElement.scrollWidth")).toInt(),
                  c.iWidth);
        // The heading wraps inside the page rather than running off it.
        EXPECT_LE(browser
                      .sEvaluate(sSession,
                                 QStringLiteral("document.querySelector('h1').getBoundingClientRect().right"))
                      .toDouble(),
                  c.iWidth);
        EXPECT_EQ(browser.sEvaluate(sSession, QStringLiteral("document.querySelector('h1').scrollWidth <= "
                                                             "document.querySelector('h1').clientWidth")),
                  QStringLiteral("true"));
        // Every image keeps its aspect ratio; the strip chart fills the width it has.
        const double rStripW =
            browser.sEvaluate(sSession, QStringLiteral("document.getElementById('strip').clientWidth"))
                .toDouble();
        const double rStripH =
            browser.sEvaluate(sSession, QStringLiteral("document.getElementById('strip').clientHeight"))
                .toDouble();
        ASSERT_GT(rStripH, 0);
        EXPECT_NEAR(rStripW / rStripH, 700.0 / 200.0, 0.05)
            << c.iWidth << ": " << rStripW << " x " << rStripH;
        if (c.iStripWidth > 0)
            EXPECT_NEAR(rStripW, c.iStripWidth, 2.5);
        else
            EXPECT_LT(rStripW, c.iWidth);
        for (const char* sView : {"view-day", "view-year"}) {
            const QString sImg = QStringLiteral("document.getElementById('%1')").arg(QLatin1String(sView));
            const double rW = browser.sEvaluate(sSession, sImg + QStringLiteral(".clientWidth")).toDouble();
            const double rH = browser.sEvaluate(sSession, sImg + QStringLiteral(".clientHeight")).toDouble();
            const double rNatural = browser
                                        .sEvaluate(sSession, sImg + QStringLiteral(".naturalWidth / ") +
                                                                 sImg + QStringLiteral(".naturalHeight"))
                                        .toDouble();
            ASSERT_GT(rH, 0) << sView;
            EXPECT_NEAR(rW / rH, rNatural, 0.05) << sView;
        }
        EXPECT_EQ(browser.sEvaluate(sSession, QStringLiteral("document.getElementById('state').className")),
                  QStringLiteral("state fresh"));
        EXPECT_TRUE(browser.boScreenshot(sSession, sArtifact(QLatin1String(c.sShot))));
    }
}

// Every view and every text on the page at sUrl reads at 12 CSS px or more on a phone,
// without zooming; on a desktop the wide views show. Under each view, its table, the
// second channel's figures with their unit (deg F). Screenshots as sShots-WIDTH.png.
void ExpectEveryViewAndItsTableReadOnAPhoneAndADesktop(const QString& sUrl, const QString& sShots)
{
    TDevToolsBrowser browser;
    ASSERT_TRUE(browser.boStarted());
    for (const auto& [iWidth, iHeight, boMobile] :
         {std::tuple{390, 844, true}, std::tuple{1280, 800, false}}) {
        const QString sSession = browser.sOpenPage(iWidth, iHeight, boMobile);
        ASSERT_TRUE(browser.boLoad(sSession, sUrl)) << iWidth;
        EXPECT_LE(browser.sEvaluate(sSession, QStringLiteral("document.documentElement.scrollWidth")).toInt(),
                  iWidth);
        // The smallest text of the page's own, as the browser lays it out.
        const double rSmallestText =
            browser
                .sEvaluate(
                    sSession,
                    QStringLiteral("Array.from(document.body.querySelectorAll('*')).filter(function (e) {"
                                   "  return Array.from(e.childNodes).some(function (n) {"
                                   "    return n.nodeType === 3 && n.textContent.trim() !== ''; }) &&"
                                   "    e.getClientRects().length > 0; })"
                                   ".reduce(function (m, e) { return Math.min(m, "
                                   "parseFloat(getComputedStyle(e).fontSize)); }, 1e9)"))
                .toDouble();
        EXPECT_GE(rSmallestText, 12.0) << iWidth;
        EXPECT_LT(rSmallestText, 40.0) << iWidth; // some text was measured
        for (EHistoryView e : kHistoryViews) {
            const QString sView = QLatin1String(sViewName(e));
            const QString sImg = QStringLiteral("document.getElementById('view-%1')").arg(sView);
            const QString sSrc = browser.sEvaluate(sSession, sImg + QStringLiteral(".currentSrc"));
            const double rShown =
                browser.sEvaluate(sSession, sImg + QStringLiteral(".getBoundingClientRect().width"))
                    .toDouble();
            const double rNatural =
                browser.sEvaluate(sSession, sImg + QStringLiteral(".naturalWidth")).toDouble();
            ASSERT_GT(rNatural, 0) << sView.toStdString() << " did not load";
            // The chart's text at the scale the image is shown.
            const bool boNarrow = sSrc.endsWith(sView + QStringLiteral("-narrow.png"));
            EXPECT_EQ(boNarrow, iWidth < 720) << sSrc.toStdString();
            const double rTextPx = (boNarrow ? kNarrowChartFontPx : 11) * rShown / rNatural;
            if (iWidth == 390) {
                EXPECT_GE(rTextPx, 12.0) << sView.toStdString() << ": " << rShown << " of " << rNatural;
            }
            // Its time and its table: a row per channel with min, mean, max and last.
            EXPECT_TRUE(
                browser
                    .sEvaluate(sSession,
                               QStringLiteral("document.getElementById('drawn-%1').textContent").arg(sView))
                    .startsWith(QStringLiteral("Drawn: 20")));
            const QString sTable = QStringLiteral("document.getElementById('stats-%1')").arg(sView);
            EXPECT_EQ(browser.sEvaluate(sSession, sTable + QStringLiteral(".rows.length")),
                      QStringLiteral("5"))
                << sView.toStdString();
            EXPECT_EQ(browser.sEvaluate(sSession, sTable + QStringLiteral(".rows[0].textContent")),
                      QLatin1String(sViewTitle(e)) + QStringLiteral("minmeanmaxlast"));
            EXPECT_TRUE(browser.sEvaluate(sSession, sTable + QStringLiteral(".rows[2].cells[3].textContent"))
                            .endsWith(QStringLiteral(" deg F")));
            EXPECT_LE(browser.sEvaluate(sSession, sTable + QStringLiteral(".getBoundingClientRect().right"))
                          .toDouble(),
                      iWidth);
        }
        EXPECT_EQ(browser.sEvaluate(sSession, QStringLiteral("document.getElementById('state').className")),
                  QStringLiteral("state fresh"));
        EXPECT_GT(browser.sEvaluate(sSession, QStringLiteral("document.getElementById('strip').naturalWidth"))
                      .toInt(),
                  0);
        EXPECT_TRUE(
            browser.boScreenshot(sSession, sArtifact(QStringLiteral("%1-%2.png").arg(sShots).arg(iWidth))));
    }
}

TEST_F(PageInAFolder, EveryViewAndItsTableReadOnAPhoneAndADesktop)
{
    ExpectEveryViewAndItsTableReadOnAPhoneAndADesktop(sWritePage(5), QStringLiteral("published-views"));
}

TEST_F(PageInAFolder, APageLeftBehindByAStoppedHarvesterTurnsStaleByItself)
{
    // Written fresh 75 s ago, and never again: the stale period is three reads of 18 s.
    const QString sUrl = sWritePage(75);
    TDevToolsBrowser browser;
    ASSERT_TRUE(browser.boStarted());
    const QString sSession = browser.sOpenPage(390, 844, true);
    ASSERT_TRUE(browser.boLoad(sSession, sUrl));
    EXPECT_EQ(browser.sEvaluate(sSession, QStringLiteral("document.getElementById('state').className")),
              QStringLiteral("state stale"));
    const QString sText =
        browser.sEvaluate(sSession, QStringLiteral("document.getElementById('state').textContent"));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^STALE: this page was written 7[5-9] seconds ago by your clock, and GX512 has "
                           "not rewritten it since"))
            .match(sText)
            .hasMatch())
        << sText.toStdString();
    EXPECT_EQ(browser.sEvaluate(sSession,
                                QStringLiteral("getComputedStyle(document.getElementById('state')).color")),
              QStringLiteral("rgb(160, 0, 0)"));
    EXPECT_TRUE(browser.boScreenshot(sSession, sArtifact(QStringLiteral("published-page-left-behind.png"))));

    // Without script the page reads as it was written: current at the time.
    const QString sPlain =
        QString::fromStdString(ReadFileBytes(QDir(sFolder()).filePath(QStringLiteral("index.html"))));
    EXPECT_TRUE(sPlain.contains(QStringLiteral("class=\"state fresh\">Current:")));
}

// ---- The page served by GX512 itself ----

// The status line and body of a GET of sPath, sent as it stands, to GX512's listener.
std::pair<std::string, std::string> GetFrom(int iPort, const std::string& sPath)
{
    try {
        TRawClient c(iPort);
        c.boSend("GET " + sPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const std::string sAnswer = c.sReceiveAll(std::chrono::milliseconds(5000));
        const std::size_t iBody = sAnswer.find("\r\n\r\n");
        return {sStatusLine(sAnswer), iBody == std::string::npos ? std::string() : sAnswer.substr(iBody + 4)};
    } catch (const std::exception&) {
        return {}; // nothing listens yet
    }
}

// The real GX512, headless, reads the simulator and publishes its page, which its own
// listener serves at http://127.0.0.1:PORT/ with no web server: the page, every view and
// its table read on a phone and a desktop, and nothing else of its folders is served.
TEST(PageServedByGX512, EveryViewAndItsTableReadOnAPhoneAndADesktopAndNothingElseIsServed)
{
    if (!QFileInfo(ksChromium).isExecutable())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    TSimProcess sim;
    TTempWorkDir dir;
    const QString sProgram = sCopyProgramTo(dir.Path());
    const int iPort = iFreePort();
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                   "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                       "\r\nHowOftenCrudeControl=1\r\n[OtherParamSettings]\r\nPublishPage=1\r\nMetricsPort=" +
                       std::to_string(iPort) + "\r\n[GraphCaptions]\r\nUnit 1=deg F\r\nUnit 3=deg F\r\n");
    // A week of history in the data log, for the views to show.
    const TLocalMinute iNow = iLocalMinuteOf(QDateTime::currentDateTime());
    std::vector<std::string> ls = lsNoticeLines();
    for (TLocalMinute i = iNow - 7 * kMinutesPerDay; i < iNow - 1; i += 5)
        ls.push_back(sLogRecord(CivilOf(i), {500 + int(i % 40), 210, 480, 170}, i % 7 == 0, int(i % 9999)));
    WriteLogLines(dir.File(QStringLiteral("DtLgGX512.txt")).toStdString(), ls);

    QProcess gx;
    gx.setProgram(sProgram);
    gx.setWorkingDirectory(dir.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gx.setProcessEnvironment(env);
    gx.start();
    ASSERT_TRUE(gx.waitForStarted(10000));
    // SIGTERM at the end, or when a check gives up early.
    struct TStop {
        QProcess& proc;
        void operator()() const
        {
            if (proc.state() == QProcess::NotRunning)
                return;
            proc.terminate();
            if (!proc.waitForFinished(15000)) {
                proc.kill();
                proc.waitForFinished(5000);
            }
        }
        ~TStop() { (*this)(); }
    } stop{gx};

    // The first read publishes the page and its views: the page at "/" is the published one
    // once it holds the views' tables, and the views are there once the last one is. A build
    // with a sanitizer draws several times slower, hence the long deadline.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && gx.state() == QProcess::Running &&
           (GetFrom(iPort, "/").second.find("id=\"stats-day\"") == std::string::npos ||
            GetFrom(iPort, "/year-narrow.png").first != "HTTP/1.1 200 OK"))
        QThread::msleep(200);
    const auto [sStatus, sPage] = GetFrom(iPort, "/");
    ASSERT_EQ(sStatus, "HTTP/1.1 200 OK")
        << gx.readAllStandardOutput().toStdString() << gx.readAllStandardError().toStdString();
    EXPECT_NE(sPage.find("id=\"stats-day\""), std::string::npos) << sPage;
    for (const char* sPath : {"/index.html", "/strip-chart.jpg", "/day.png", "/week-narrow.png", "/year.png"})
        EXPECT_EQ(GetFrom(iPort, sPath).first, "HTTP/1.1 200 OK") << sPath;

    ExpectEveryViewAndItsTableReadOnAPhoneAndADesktop(QStringLiteral("http://127.0.0.1:%1/").arg(iPort),
                                                      QStringLiteral("served-views"));

    // Only the published files: not the data log, the settings, the scratch page, the
    // journal or the lock beside them, by any path. The browser would mend "/../" itself.
    const std::string sLog = ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt")));
    ASSERT_GT(sLog.size(), 100u);
    for (const char* sPath : {"/DtLgGX512.txt", "/../GX512ini.txt", "/GX512ini.txt", "/ScratchFileGX512.txt",
                              "/DtLgGX512.journal", "/DtLgGX512.lock", "/public/index.html",
                              "/../DtLgGX512.txt", "/%2e%2e/GX512ini.txt"}) {
        const auto [sLine, sBody] = GetFrom(iPort, sPath);
        EXPECT_EQ(sLine, "HTTP/1.1 404 Not Found") << sPath;
        EXPECT_EQ(sBody.find("[MainElements]"), std::string::npos) << sPath;
        EXPECT_EQ(sBody.find(sLog.substr(0, 60)), std::string::npos) << sPath;
    }

    stop();
    EXPECT_EQ(gx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gx.exitCode(), 0);
}

} // namespace
