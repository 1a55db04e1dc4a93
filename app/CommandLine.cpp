/*
 * Turns argv into one of two outcomes: an exit code to end with at once, or a process ready to
 * run. ParseCommandLine() only computes, putting its answer into a TCommandLine;
 * oStartFromCommandLine() does the acting: it prints, makes folders and changes the working
 * folder. The whole line is parsed before anything is made, so a refused line leaves no folder
 * behind. An instance name becomes part of two paths, and therefore passes boInstanceNameIsSafe()
 * before InstanceFolders() sees it.
 */
#include "app/CommandLine.h"

#include "Version.h"
#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Written with fputs and not as a format, so a '%' in this text would need no doubling.
constexpr const char* ksHelp =
    R"(usage: GX512 [--instance NAME] [--verbose]
       GX512 --help | --version

GX512 reads a small networked device's web page every few seconds, keeps every
reading as a record in an append-only data log and draws a 700 x 200 strip chart
that it saves as a JPEG. It can also publish a web page with day, week, month and
year views, and serve its readings to Prometheus and the page to a browser. The
device's address and everything else are set in its windows and kept in its
settings file. With no display it runs offscreen: it prints where it reads and
writes at the start, a line per read (its record, or why it failed), and at the
end how many records it wrote and where; faults of the reads go to standard
error, once when they begin and once when they end.

Options:
  --instance NAME  run as instance NAME, one of several GX512 of one user: the
                   settings file is $XDG_CONFIG_HOME/GX512/NAME/GX512ini.txt, and
                   $XDG_DATA_HOME/GX512/NAME/ is the working folder; both are made
                   when missing. NAME: letters, digits, '_', '-' and '.'.
                   The user unit gx512@NAME.service runs GX512 so.
  --verbose        with no display, also print a line for each cycle without a read
  --help           print this and stop
  --version        print the version and stop

Files:
  GX512ini.txt          the settings file: beside the program when the program's
                        folder can be written, else $XDG_CONFIG_HOME/GX512/GX512ini.txt
                        (~/.config/GX512/), which starts as a copy of the one
                        beside the program
  DtLgGX512.txt         the data log, in the working folder; it only grows
  ScratchFileGX512.txt  the last page read from the device, in the working folder
  tmp.jpg               the graph image, in the working folder unless the settings
                        name another path
  public/               with PublishPage=1, the published page (index.html), the
                        strip chart and the views, in the working folder; nothing
                        else goes there, so a web server may serve that folder

It reads the settings file, the device's page over HTTP, the data log (for the
published page's views) and the environment variables XDG_CONFIG_HOME,
XDG_DATA_HOME and QT_QPA_PLATFORM. With MetricsPort set it listens on
MetricsAddress:MetricsPort (127.0.0.1 by default): the readings for Prometheus
at /metrics, the graph image under its name, and with PublishPage=1 the
published page at / with its views, so http://127.0.0.1:MetricsPort/ shows the
page without a web server. Nothing else of its folders is served. Both keys are
off by default; to see the page, put in [OtherParamSettings] of the settings file:
PublishPage=1 and MetricsPort=9512, then open http://127.0.0.1:9512/.
See GX512(1).
)";

// An argument as a terminal may show it on one line: anything but printable ASCII
// becomes '?', and a long one is cut.
std::string sShown(const QString& sArg)
{
    // The text is handled byte by byte from here: in a UTF-8 locale one accented letter shows as
    // two '?'.
    std::string s = sArg.toLocal8Bit().toStdString();
    constexpr std::size_t kMax = 60;
    // The cut comes before the replacement, so a character split at byte 60 still ends up as '?'.
    // An argument of 61 bytes shows as 60 and three dots.
    if (s.size() > kMax)
        s = s.substr(0, kMax) + "...";
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (char& c : s)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return s;
}

TCommandLine Refused(const std::string& sWhy)
{
    TCommandLine cmd;
    cmd.boExitNow = true;
    cmd.iExitCode = kiExitBadCommandLine;
    cmd.sStderr = "GX512: " + sWhy + "; GX512 --help lists the options\n";
    return cmd;
}

// Spelled out as ASCII ranges because QChar's own letter test also accepts letters of other
// alphabets. Half of a surrogate pair matches nothing here either.
bool boIsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == '.';
}

} // namespace

bool boInstanceNameIsSafe(const QString& sName)
{
    // The empty case must end here, as front() below needs a character. The size counts UTF-16
    // units, which for the ASCII names accepted equals bytes.
    if (sName.isEmpty() || sName.size() > 64)
        return false;
    for (QChar c : sName)
        if (!boIsNameChar(c))
            return false;
    // The loop has already refused '/', so a name that passes is a single folder name that cannot
    // climb out of its parent.
    return sName.front() != QLatin1Char('.') && sName.front() != QLatin1Char('-');
}

TCommandLine ParseCommandLine(const QStringList& lsArgs)
{
    bool boHelp = false;
    bool boVersion = false;
    bool boVerbose = false;
    std::optional<QString> oInstance;
    for (qsizetype i = 0; i < lsArgs.size(); ++i) {
        const QString& sArg = lsArgs[i];
        if (sArg == QLatin1String("--help")) {
            // Only noted, not answered yet: the remaining arguments are still checked, so "--help
            // --bogus" is refused with exit code 2.
            boHelp = true;
        } else if (sArg == QLatin1String("--verbose")) {
            boVerbose = true;
        } else if (sArg == QLatin1String("--version")) {
            boVersion = true;
        } else if (sArg == QLatin1String("--instance") || sArg.startsWith(QLatin1String("--instance="))) {
            // A second name is refused even when it equals the first.
            if (oInstance)
                return Refused("--instance is given twice");
            // The name is all that follows the first '=': "--instance=a=b" gives "a=b", refused
            // for its '='. In the two-word form the next argument is taken whatever it is, so
            // "--instance --help" is refused for the leading '-'.
            if (sArg.contains(QLatin1Char('=')))
                oInstance = sArg.mid(sArg.indexOf(QLatin1Char('=')) + 1);
            else if (i + 1 < lsArgs.size())
                oInstance = lsArgs[++i];
            else
                return Refused("--instance needs a name");
            // "--instance=" gives an empty name and is refused here, so an empty sInstance in the
            // result can only mean that the option was absent.
            if (!boInstanceNameIsSafe(*oInstance))
                return Refused("the instance name '" + sShown(*oInstance) +
                               "' may hold only letters, digits, '_', '-' and '.', starting with "
                               "a letter, a digit or '_', 64 at most");
        } else {
            return Refused("unknown argument '" + sShown(sArg) + "'");
        }
    }
    TCommandLine cmd;
    // Help wins when both are given, and an instance name on the same line is dropped, so no
    // folders are made for it.
    if (boHelp || boVersion) {
        cmd.boExitNow = true;
        cmd.sStdout = boHelp ? std::string(ksHelp) : std::string("GX512 ") + ksVersion + "\n";
        return cmd;
    }
    cmd.sInstance = oInstance.value_or(QString());
    cmd.boVerbose = boVerbose;
    return cmd;
}

TInstanceFolders InstanceFolders(const QString& sInstance, const QString& sConfigHome,
                                 const QString& sDataHome)
{
    // With "/home/u/.config" and instance "a" the settings folder is "/home/u/.config/GX512/a".
    const QString sSub = QStringLiteral("GX512/") + sInstance;
    return {QDir(sConfigHome).filePath(sSub), QDir(sDataHome).filePath(sSub)};
}

std::optional<int> oStartFromCommandLine(int argc, char* argv[], QString& sSettingsFolder, bool* pboVerbose)
{
    QStringList lsArgs;
    for (int i = 1; i < argc; ++i)
        lsArgs << QString::fromLocal8Bit(argv[i]);
    const TCommandLine cmd = ParseCommandLine(lsArgs);
    if (cmd.boExitNow) {
        // At most one of the two texts is filled, and writing the empty one prints nothing. Output
        // to stdout may sit in a buffer, so a write error may show only at the flush; a refusal
        // keeps its own code 2 regardless.
        std::fputs(cmd.sStdout.c_str(), stdout);
        std::fputs(cmd.sStderr.c_str(), stderr);
        // A full disk or a closed pipe under --help or --version is a failure to report.
        if (std::fflush(stdout) != 0 && cmd.iExitCode == 0)
            return 1;
        return cmd.iExitCode;
    }
    // Cleared first, so that the plain program and the failures below both leave it empty.
    sSettingsFolder.clear();
    if (pboVerbose)
        *pboVerbose = cmd.boVerbose;
    if (cmd.sInstance.isEmpty())
        return std::nullopt;
    const TInstanceFolders folders = InstanceFolders(cmd.sInstance, sUserConfigHome(), sUserDataHome());
    // The settings folder comes first; if the data folder then fails, the one already made stays.
    for (const QString& sFolder : {folders.sSettingsFolder, folders.sDataFolder})
        if (!boMakePrivateFolders(sFolder)) {
            std::fprintf(stderr, "GX512: cannot make the folder %s\n",
                         QFile::encodeName(sFolder).constData());
            return 1;
        }
    // This holds for the whole process: relative file names used from now on resolve in the data
    // folder, so it must come before any of them is opened.
    if (!QDir::setCurrent(folders.sDataFolder)) {
        std::fprintf(stderr, "GX512: cannot work in the folder %s\n",
                     QFile::encodeName(folders.sDataFolder).constData());
        return 1;
    }
    // Handed out only once both folders exist and the working folder has changed.
    sSettingsFolder = folders.sSettingsFolder;
    return std::nullopt;
}
