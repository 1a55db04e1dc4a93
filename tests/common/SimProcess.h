#pragma once
// The real device simulator (build/gx512-device-sim), started for one test.

#include <QProcess>
#include <QStringList>

#include <string>

class TSimProcess {
public:
    // Starts the simulator on a free port with extra arguments and waits (bounded) for
    // its "listening" line; a test fails if it does not come.
    explicit TSimProcess(const QStringList& lsArgs = {});
    ~TSimProcess(); // SIGTERM, then waits for the end

    int Port() const { return m_iPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }
    QString sListeningLine() const { return m_sLine; }
    // Sends SIGTERM and yields the exit code, or -1 when it did not end normally.
    int iTerminate();

private:
    QProcess m_proc;
    QString m_sLine;
    int m_iPort = 0;
};
