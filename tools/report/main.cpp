// gx512-report: charts and CSV from the data log, with no window and no display.

#include "Version.h"
#include "files/AtomicFile.h"
#include "files/Journal.h"
#include "graph/JpegExport.h"
#include "history/HistoryChart.h"
#include "history/HistoryCsv.h"
#include "history/HistorySummary.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "tools/report/ReportArgs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace {

// GX512's own settings file: the one beside the program, or for an installed program the
// user's own, falling back to the starting point beside the program until GX512 made it.
QString sDefaultSettingsFile()
{
    // The program's folder from the kernel's own link: a CSV is made with no Qt
    // application, and Qt's way to ask warns without one.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const QString sProgramFolder =
        ec ? QDir::currentPath() : QString::fromStdString(exe.parent_path().string());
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
    std::array<TColor, kNumericChannels + 1> clPlot{};
    for (std::size_t n = 0; n < clPlot.size(); ++n)
        clPlot[n] = s.clPColor[n];
    return ChartStyleOf(clPlot, s.clAColor, s.sChannelCaption, s.sChannelName);
}

// The settings named on the command line, or GX512's own; empty with sWhy set when they
// cannot be read.
std::optional<TGX512Settings> oSettingsFor(const TReportCommand& cmd, std::string& sWhy)
{
    const QString sSettings =
        cmd.sSettings.empty() ? sDefaultSettingsFile() : QString::fromLocal8Bit(cmd.sSettings.c_str());
    if (!cmd.sSettings.empty() && !QFileInfo(sSettings).isFile()) {
        sWhy = "the settings file " + cmd.sSettings +
               (QFileInfo::exists(sSettings) ? " is not a regular file" : " does not exist");
        return std::nullopt;
    }
    const TSettingsRead settings = ReadSettingsFile(sSettings);
    if (!settings.sReadError.isEmpty()) {
        sWhy = "the settings file " + sSettings.toStdString() +
               " could not be read: " + settings.sReadError.toStdString();
        return std::nullopt;
    }
    return settings.settings;
}

// Writes the bytes to the file named, whole or not at all, or to standard output for "-".
std::string sWriteOut(const std::string& sOut, const QByteArray& ba)
{
    if (sOut == "-") {
        if (std::fwrite(ba.data(), 1, std::size_t(ba.size()), stdout) != std::size_t(ba.size()) ||
            std::fflush(stdout) != 0)
            return "cannot write to standard output";
        return {};
    }
    const QString sWhy = sWriteFileAtomically(QString::fromLocal8Bit(sOut.c_str()), ba);
    return sWhy.isEmpty() ? std::string() : "cannot write " + sOut + ": " + sWhy.toStdString();
}

// The real range of the command: a view up to now, or FROM..TO from the first pass of
// FROM to the last of TO, so that a range ending in a repeated hour takes both passes.
TTimeRange RealRangeOf(const TReportCommand& cmd)
{
    if (cmd.oView)
        return ViewRange(*cmd.oView, iRealMinuteOf(QDateTime::currentDateTime()));
    TZoneRules zone;
    return {zone.iRealMinuteOf(cmd.range.iFrom), zone.iRealMinuteOf(cmd.range.iTo, true)};
}

QString sTitleOf(const TReportCommand& cmd)
{
    return QLatin1String(cmd.oView ? sViewTitle(*cmd.oView) : "GX512 data log");
}

// The records that the journal beside the log holds and the log does not yet: a harvest
// writes its records to the log in batches, and to the journal at once. The journal's own
// reader gives only what a recovery would write now, its trusted records the log lacks.
class TJournalTail {
public:
    explicit TJournalTail(const std::string& sLog)
    {
        // The journal's header names its log by the absolute path GX512 harvests into: the
        // log named here is tried as given from here, then with its links resolved. A
        // journal not trusted gives nothing; GX512 tells of it at its next start.
        std::error_code ec;
        std::vector<std::string> ls;
        for (const std::filesystem::path& path :
             {std::filesystem::absolute(sLog, ec), std::filesystem::weakly_canonical(sLog, ec)}) {
            std::string sWhy;
            ls = JournalRecordsBeside(path.string(), sWhy);
            if (!ls.empty())
                break;
        }
        TLogScan scan;
        ScanLogLines(
            ls, [&](const TLogRecord& r) { m_lr.push_back(r); }, scan);
    }
    bool boEmpty() const { return m_lr.empty(); }
    template <class F> void ForEachNew(F&& f) const
    {
        for (const TLogRecord& r : m_lr)
            f(r);
    }

private:
    std::vector<TLogRecord> m_lr;
};

std::string sLogUnreadable(const std::string& sLog, const THistorySummary::TUpdate& u)
{
    return "the data log " + sLog + " could not be read: " +
           (u.sLogError.isEmpty() ? std::string(std::strerror(ENOENT)) : u.sLogError.toStdString());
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

    std::string sWhy;
    const std::optional<TGX512Settings> oSettings = oSettingsFor(cmd, sWhy);
    if (!oSettings)
        return Fail(sWhy);

    const TTimeRange range = RealRangeOf(cmd);
    THistoryColumns cols(range);
    // The summary beside the log, brought up to date (or made); the log at the edges.
    THistorySummary summary;
    const THistorySummary::TUpdate u = summary.Update(cmd.sLog);
    const TJournalTail journal(cmd.sLog);
    const bool boNoLog = u.e == THistorySummary::EUpdate::NoLog;
    if (boNoLog && (!u.sLogError.isEmpty() || journal.boEmpty()))
        return Fail(sLogUnreadable(cmd.sLog, u));
    if (!boNoLog)
        if (const QString sWhy = summary.FillColumns(cmd.sLog, cols); !sWhy.isEmpty())
            return Fail("the data log " + cmd.sLog + " could not be read: " + sWhy.toStdString());
    TUtcOffsetTracker offsets;
    journal.ForEachNew([&](const TLogRecord& r) { cols.Add(r, offsets.iRealMinuteOf(r)); });
    const QImage img = RenderHistoryChart(cols, StyleFrom(*oSettings), sChartTitle(sTitleOf(cmd), range));
    QByteArray ba;
    if (cmd.eFormat == TReportCommand::EFormat::Jpeg) {
        const TJpegResult jpeg = EncodeImageAsJpeg(img);
        if (!jpeg.boOk())
            return Fail("the chart could not be encoded as JPEG: " + jpeg.sError);
        ba = QByteArray(reinterpret_cast<const char*>(jpeg.bytes.data()), qsizetype(jpeg.bytes.size()));
    } else {
        ba = PngBytes(img);
        if (ba.isEmpty())
            return Fail("the chart could not be encoded as PNG");
    }
    if (const std::string sWhyNot = sWriteOut(cmd.sOut, ba); !sWhyNot.empty())
        return Fail(sWhyNot);
    if (cmd.boVerbose)
        std::cerr << "gx512-report: " << cmd.sOut << ": " << cols.nReadings() << " readings from "
                  << sRealMinuteText(range.iFrom).toStdString() << " to "
                  << sRealMinuteText(range.iTo).toStdString() << "\n";
    if (cmd.boVerbose && !u.sWhyMade.isEmpty())
        std::cerr << "gx512-report: the summary " << THistorySummary::sPathFor(cmd.sLog)
                  << " was made from the log: " << u.sWhyMade.toStdString() << "\n";
    if (cmd.boVerbose && !u.sWriteError.isEmpty())
        std::cerr << "gx512-report: the summary " << THistorySummary::sPathFor(cmd.sLog)
                  << " could not be written: " << u.sWriteError.toStdString() << "\n";
    return 0;
}

int RunCsv(const TReportCommand& cmd)
{
    std::string sWhy;
    const std::optional<TGX512Settings> oSettings = oSettingsFor(cmd, sWhy);
    if (!oSettings)
        return Fail(sWhy);
    std::string sOut = sCsvHeader(ChannelNamesOf(oSettings->sChannelCaption, oSettings->sChannelName));
    const bool boToFile = cmd.sOut != "-";
    std::string sAll; // a file is written whole at the end
    TUtcOffsetTracker offsets;
    bool boWriteFailed = false;
    auto flush = [&] {
        if (boToFile)
            sAll += sOut;
        else if (std::fwrite(sOut.data(), 1, sOut.size(), stdout) != sOut.size())
            boWriteFailed = true;
        sOut.clear();
    };
    // A view is a range of real time; FROM..TO one of the log's stamps.
    const std::optional<TTimeRange> oReal = cmd.oView ? std::optional(RealRangeOf(cmd)) : std::nullopt;
    // Only the part of the log where the range's records can lie is read: the summary
    // knows it. Three hours more on either side cover the changes of offset and let the
    // offsets of a repeated hour be told from the records before it.
    THistorySummary summary;
    const THistorySummary::TUpdate u = summary.Update(cmd.sLog);
    const TJournalTail journal(cmd.sLog);
    const bool boNoLog = u.e == THistorySummary::EUpdate::NoLog;
    if (boNoLog && (!u.sLogError.isEmpty() || journal.boEmpty()))
        return Fail(sLogUnreadable(cmd.sLog, u));
    const TTimeRange real = oReal ? *oReal : RealRangeOf(cmd);
    std::uint64_t iSpanFrom = 0, iSpanTo = 0; // the log's bytes to read
    if (!boNoLog)
        if (const auto o = summary.oByteSpan({real.iFrom - 2 * 180, real.iTo + 180}))
            std::tie(iSpanFrom, iSpanTo) = *o;
    // The time and offset of consecutive records mostly repeat: their text is kept.
    TLocalMinute iCachedMinute = kNoMinute;
    int iCachedOffset = 0;
    std::string sCachedTime;
    const auto onRecord = [&](const TLogRecord& r, std::uint64_t, std::uint64_t) {
        const int iOffset = offsets.iOffsetOf(r); // every record, so that a clock going back shows
        const bool boIn =
            oReal ? oReal->boHolds(r.iMinute + TUtcOffsetTracker::kUnixMinutesAt2000 - iOffset / 60)
                  : cmd.range.boHolds(r.iMinute);
        if (!boIn || boWriteFailed)
            return;
        if (r.iMinute != iCachedMinute || iOffset != iCachedOffset) {
            iCachedMinute = r.iMinute;
            iCachedOffset = iOffset;
            sCachedTime = sIsoLocalTime(r.iMinute, iOffset);
        }
        AppendCsvLine(sOut, sCachedTime, r);
        if (sOut.size() > (1 << 16))
            flush();
    };
    TLogScan scan;
    scan.boOpened = true; // no span: no record lies in the range
    if (iSpanTo > iSpanFrom)
        scan = ScanDataLogSpan(cmd.sLog, iSpanFrom, iSpanTo, onRecord);
    if (!scan.boOpened)
        return Fail("the data log " + cmd.sLog + " could not be read: " + scan.sError);
    journal.ForEachNew([&](const TLogRecord& r) { onRecord(r, 0, 0); });
    flush();
    if (boToFile) {
        if (const std::string sWhyNot = sWriteOut(cmd.sOut, QByteArray::fromStdString(sAll));
            !sWhyNot.empty())
            return Fail(sWhyNot);
        return 0;
    }
    if (boWriteFailed || std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail("cannot write the CSV to standard output");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The system's error texts in the user's language; numbers and dates keep their format.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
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
        case TReportCommand::EKind::Version:
            std::cout << "gx512-report " << ksVersion << "\n";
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
