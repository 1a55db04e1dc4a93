/*
 * Starts the simulator from the build folder, learns its port from the first line it prints, and
 * ends it with SIGTERM, or by a kill if that fails.
 */
#include "tests/common/SimProcess.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

TSimProcess::TSimProcess(const QStringList& lsArgs)
{
    m_proc.setProgram(QDir(sBuildDir()).filePath(QStringLiteral("gx512-device-sim")));
    m_proc.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + lsArgs);
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.start();
    if (!m_proc.waitForStarted(10000))
        throw std::runtime_error("the device simulator did not start: " + m_proc.errorString().toStdString());
    // Output may come in pieces, so this waits for a whole line, up to 10 s for each piece. On a
    // timeout or an early exit the match below fails and throws.
    while (!m_proc.canReadLine() && m_proc.waitForReadyRead(10000)) {
    }
    m_sLine = QString::fromUtf8(m_proc.readLine()).trimmed();
    const auto m =
        QRegularExpression(QStringLiteral("^gx512-device-sim listening on 127\\.0\\.0\\.1:(\\d+)$"))
            .match(m_sLine);
    if (!m.hasMatch())
        throw std::runtime_error("unexpected first line from the device simulator: " + m_sLine.toStdString());
    m_iPort = m.captured(1).toInt();
}

TSimProcess::~TSimProcess()
{
    if (m_proc.state() != QProcess::NotRunning)
        iTerminate();
    // Still running after the 10 s that iTerminate allows, so it is killed.
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
}

int TSimProcess::iTerminate()
{
    m_proc.terminate();
    if (!m_proc.waitForFinished(10000) || m_proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_proc.exitCode();
}
