// gx512-report: charts and CSV from the data log, with no window and no display.

#include "Version.h"
#include "app/SettingsFile.h"
#include "app/SettingsLocation.h"
#include "files/AtomicFile.h"
#include "history/HistoryChart.h"
#include "history/HistoryCsv.h"
#include "tools/report/ReportArgs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <iostream>
#include <string_view>

namespace {

// GX512's own settings file: the one beside the program, or for an installed program the
// user's own, falling back to the starting point beside the program until GX512 made it.
QString sDefaultSettingsFile()
{
    const QString sProgramFolder = QCoreApplication::applicationDirPath();
    const QString sFile = sSettingsFileIn(sProgramFolder, sUserConfigHome());
    if (QFileInfo::exists(sFile))
        return sFile;
    return QDir(sProgramFolder).filePath(QString::fromLatin1(ksSettingsFileName));
}

int Fail(const std::string& sWhy)
{
    std::cerr << "gx512-report: " << sWhy << "\n";
    return kExitFailure;
}

TChartStyle StyleFrom(const TGX512Settings& s)
{
    TChartStyle style;
    for (int n = 0; n < kNumericChannels; ++n) {
        style.clChannel[std::size_t(n)] = s.clPColor[std::size_t(n)];
        style.sCaption[std::size_t(n)] = s.sChannelCaption[std::size_t(n)];
    }
    style.clFlag = s.clPColor[4];
    return style;
}

QString sTitleOf(const TReportCommand& cmd)
{
    return QLatin1String(cmd.oView ? sViewTitle(*cmd.oView) : "GX512 data log");
}

// Qt's own notes (a missing runtime folder, say) are no business of a report's reader.
void QtMessagesToNowhereButErrors(QtMsgType type, const QMessageLogContext&, const QString& sMsg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << "gx512-report: " << sMsg.toStdString() << "\n";
}

int RunChart(const TReportCommand& cmd, const char* argv0)
{
    qInstallMessageHandler(QtMessagesToNowhereButErrors);
    // The platform comes from here, never from the user's arguments: Qt reads none of them.
    int argcQt = 3;
    char sPlatform[] = "-platform";
    char sOffscreen[] = "offscreen";
    char* argvQt[] = {const_cast<char*>(argv0), sPlatform, sOffscreen, nullptr};
    QGuiApplication app(argcQt, argvQt);

    const QString sSettings =
        cmd.sSettings.empty() ? sDefaultSettingsFile() : QString::fromLocal8Bit(cmd.sSettings.c_str());
    if (!cmd.sSettings.empty() && !QFileInfo(sSettings).isFile())
        return Fail("the settings file " + cmd.sSettings + " does not exist");
    const TSettingsRead settings = ReadSettingsFile(sSettings);
    if (!settings.sReadError.isEmpty())
        return Fail("the settings file " + sSettings.toStdString() +
                    " could not be read: " + settings.sReadError.toStdString());

    const TTimeRange range =
        cmd.oView ? ViewRange(*cmd.oView, iLocalMinuteOf(QDateTime::currentDateTime())) : cmd.range;
    THistoryColumns cols(range);
    const TLogScan scan = ScanDataLog(cmd.sLog, [&](const TLogRecord& r) { cols.Add(r); });
    if (!scan.boOpened)
        return Fail("the data log " + cmd.sLog + " could not be read: " + scan.sError);
    const QImage img =
        RenderHistoryChart(cols, StyleFrom(settings.settings), sChartTitle(sTitleOf(cmd), range));
    const QByteArray ba = PngBytes(img);
    if (ba.isEmpty())
        return Fail("the chart could not be encoded as PNG");
    const QString sWhy = sWriteFileAtomically(QString::fromLocal8Bit(cmd.sOut.c_str()), ba);
    if (!sWhy.isEmpty())
        return Fail("cannot write " + cmd.sOut + ": " + sWhy.toStdString());
    std::cout << cmd.sOut << ": " << cols.nReadings() << " readings from "
              << sLocalMinuteText(range.iFrom).toStdString() << " to "
              << sLocalMinuteText(range.iTo).toStdString() << "; " << scan.nSkipped
              << " lines of the log are not records\n";
    return 0;
}

int RunCsv(const TReportCommand& cmd)
{
    std::string sOut = sCsvHeader();
    TUtcOffsetTracker offsets;
    bool boWriteFailed = false;
    auto flush = [&] {
        if (std::fwrite(sOut.data(), 1, sOut.size(), stdout) != sOut.size())
            boWriteFailed = true;
        sOut.clear();
    };
    const TLogScan scan = ScanDataLog(cmd.sLog, [&](const TLogRecord& r) {
        const int iOffset = offsets.iOffsetOf(r); // every record, so that a clock going back shows
        if (!cmd.range.boHolds(r.iMinute) || boWriteFailed)
            return;
        sOut += sCsvLine(r, iOffset);
        if (sOut.size() > (1 << 16))
            flush();
    });
    if (!scan.boOpened)
        return Fail("the data log " + cmd.sLog + " could not be read: " + scan.sError);
    flush();
    if (boWriteFailed || std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail("cannot write the CSV to standard output");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "gx512-report " << ksVersion << "\n";
        return 0;
    }
    const TReportArgs args = ReadReportArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.oCommand) {
        std::cerr << "gx512-report: " << args.sError << "\nTry gx512-report --help\n";
        return kExitBadArguments;
    }
    const TReportCommand& cmd = *args.oCommand;
    try {
        switch (cmd.eKind) {
        case TReportCommand::EKind::Help:
            std::cout << sReportHelp();
            return 0;
        case TReportCommand::EKind::Chart:
            return RunChart(cmd, argv[0]);
        case TReportCommand::EKind::Csv:
            return RunCsv(cmd);
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return kExitFailure;
}
