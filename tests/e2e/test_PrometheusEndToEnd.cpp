// The real GX512 with its export on, the device simulator, and a real Prometheus server
// that scrapes GX512 every second: the channel values that Prometheus stored are the
// ones the data log holds for the same cycles.

#include "tests/common/RawClient.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// A process that the test started and that ends with the test, one way or the other.
class TChild {
public:
    TChild(const QString& sProgram, const QStringList& lsArgs, const QString& sFolder)
    {
        m_proc.setProgram(sProgram);
        m_proc.setArguments(lsArgs);
        m_proc.setWorkingDirectory(sFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            throw std::runtime_error(sProgram.toStdString() + " did not start");
    }
    ~TChild()
    {
        if (m_proc.state() != QProcess::NotRunning && !boTerminate()) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool boRunning() const { return m_proc.state() == QProcess::Running; }
    // SIGTERM, then a bounded wait; true when it ended by itself with code 0.
    bool boTerminate()
    {
        m_proc.terminate();
        return m_proc.waitForFinished(15000) && m_proc.exitStatus() == QProcess::NormalExit &&
               m_proc.exitCode() == 0;
    }

private:
    QProcess m_proc;
};

// One instant query of Prometheus's HTTP API; its "result" array.
QJsonArray Query(httplib::Client& cli, const std::string& sQuery)
{
    const auto res = cli.Get("/api/v1/query", httplib::Params{{"query", sQuery}}, httplib::Headers{});
    if (!res || res->status != 200)
        return {};
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    return o[QStringLiteral("data")].toObject()[QStringLiteral("result")].toArray();
}

// The samples of each series of a range selector, by label set: time in ms -> value.
using TSamples = std::map<long long, double>;
std::map<std::string, TSamples> Samples(httplib::Client& cli, const std::string& sSelector,
                                        const char* sLabel)
{
    std::map<std::string, TSamples> m;
    for (const QJsonValue& v : Query(cli, sSelector + "[10m]")) {
        const QJsonObject series = v.toObject();
        const std::string sKey =
            series[QStringLiteral("metric")].toObject()[QLatin1String(sLabel)].toString().toStdString();
        for (const QJsonValue& s : series[QStringLiteral("values")].toArray()) {
            const QJsonArray pair = s.toArray();
            m[sKey][std::llround(pair[0].toDouble() * 1000)] = pair[1].toString().toDouble();
        }
    }
    return m;
}

// The records of the data log by cycle number: the four numeric channels' texts as
// numbers.
std::map<int, std::array<int, 4>> RecordsByCycle(const std::string& sLog)
{
    std::map<int, std::array<int, 4>> m;
    std::istringstream in(sLog);
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::vector<std::string> ls;
        std::stringstream ss(sLine);
        for (std::string s; std::getline(ss, s, ',');)
            ls.push_back(s);
        if (ls.size() != 9 || ls[1] != "0" || ls[2] != "255")
            continue;
        std::array<int, 4> a{};
        for (int i = 0; i < 4; ++i)
            a[std::size_t(i)] = std::stoi(ls[std::size_t(3 + i)]);
        m[std::stoi(ls[8])] = a;
    }
    return m;
}

TEST(PrometheusEndToEnd, PrometheusStoresTheValuesThatTheDataLogRecords)
{
    TSimProcess sim;
    TTempWorkDir dir;
    const int iExportPort = iFreePort();
    const int iPrometheusPort = iFreePort();

    const QString sProgram = sCopyProgramTo(dir.Path());
    // Every cycle reads the device, so that each 6-second cycle brings a record.
    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), "[MainElements]\r\nIPAddr=" + sim.HostAndPort() +
                                                                 "\r\nHowOftenCrudeControl=1\r\n"
                                                                 "[OtherParamSettings]\r\nMetricsPort=" +
                                                                 std::to_string(iExportPort) + "\r\n");
    WriteFileBytes(dir.File(QStringLiteral("prometheus.yml")), "global:\n"
                                                               "  scrape_interval: 1s\n"
                                                               "  scrape_timeout: 1s\n"
                                                               "scrape_configs:\n"
                                                               "  - job_name: gx512\n"
                                                               "    static_configs:\n"
                                                               "      - targets: ['127.0.0.1:" +
                                                                   std::to_string(iExportPort) + "']\n");
    TChild prometheus(QStringLiteral(GX_PROMETHEUS),
                      {QStringLiteral("--config.file=") + dir.File(QStringLiteral("prometheus.yml")),
                       QStringLiteral("--storage.tsdb.path=") + dir.File(QStringLiteral("tsdb")),
                       QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(iPrometheusPort),
                       QStringLiteral("--log.level=warn")},
                      dir.Path());
    TChild gx(sProgram, {}, dir.Path());

    httplib::Client cli("127.0.0.1", iPrometheusPort);
    cli.set_connection_timeout(2s);
    cli.set_read_timeout(5s);
    // Two cycles with a reading each reached Prometheus: the first tick comes 6 s after
    // the main window's first activation, then one every 6 s.
    QElapsedTimer t;
    t.start();
    bool boEnough = false;
    while (!boEnough && t.elapsed() < 40000 && gx.boRunning()) {
        const QJsonArray a = Query(cli, "gx512_reads_total{result=\"ok\"}");
        boEnough =
            !a.isEmpty() && a[0].toObject()[QStringLiteral("value")].toArray()[1].toString().toInt() >= 2;
        if (!boEnough)
            QThread::msleep(250);
    }
    ASSERT_TRUE(boEnough) << "Prometheus saw no two readings in " << t.elapsed() << " ms";
    ASSERT_TRUE(gx.boTerminate()); // the close flushes the buffer to the data log

    const auto records = RecordsByCycle(ReadFileBytes(dir.File(QStringLiteral("DtLgGX512.txt"))));
    const auto channels = Samples(cli, "gx512_channel_value", "channel");
    const auto cycles = Samples(cli, "gx512_cycles_total", "")[""];
    const auto readsOk = Samples(cli, "gx512_reads_total{result=\"ok\"}", "")[""];
    ASSERT_EQ(channels.size(), 4u);

    // In a scrape after n cycles that all read the device, the values are those of the
    // reading of cycle n - 1, whose record carries that cycle's number.
    std::set<int> setCyclesMatched;
    for (const auto& [tMs, rCycles] : cycles) {
        const int n = int(rCycles);
        if (n < 1 || !readsOk.contains(tMs) || int(readsOk.at(tMs)) != n)
            continue;
        ASSERT_TRUE(records.contains(n - 1)) << "no record of cycle " << n - 1;
        for (int i = 0; i < 4; ++i) {
            const TSamples& s = channels.at(std::to_string(i));
            ASSERT_TRUE(s.contains(tMs));
            EXPECT_EQ(int(s.at(tMs)), records.at(n - 1)[std::size_t(i)])
                << "channel " << i << ", cycle " << n - 1;
        }
        setCyclesMatched.insert(n - 1);
    }
    EXPECT_GE(setCyclesMatched.size(), 2u);
    EXPECT_TRUE(prometheus.boTerminate());
}

} // namespace
