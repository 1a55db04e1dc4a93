/*
 * Runs promtool as a child process, feeds it the text on standard input and returns its exit code
 * with its output and error text merged.
 */
#include "tests/common/Promtool.h"

#include <QProcess>
#include <QString>

std::pair<int, std::string> PromtoolCheck(const std::string& sText)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(GX_PROMTOOL), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!p.waitForStarted(10000))
        return {-1, "promtool did not start"};
    p.write(sText.data(), qint64(sText.size()));
    // Promtool reads to the end of its input, which this close marks.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill(); // QProcess signals only its own child
        p.waitForFinished(5000);
        return {-1, "promtool did not finish"};
    }
    return {p.exitCode(), p.readAll().toStdString()};
}
