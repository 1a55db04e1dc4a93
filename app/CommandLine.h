#pragma once
// The program's command line. GX512 is set up in its windows and its settings file, so
// the line takes little: --help and --version answer and end, --verbose adds a line for
// each cycle to what the program prints without windows, and --instance NAME runs
// one of several GX512 of one user, each with folders of its own (the systemd template
// unit gx512@.service passes its instance name so). Anything else is refused before the
// program makes or writes anything.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

inline constexpr int kiExitBadCommandLine = 2;

struct TCommandLine {
    // True: print sStdout and sStderr and end with iExitCode, starting nothing.
    bool boExitNow = false;
    int iExitCode = 0;
    std::string sStdout;
    std::string sStderr;
    // When running: the instance's name, or empty for the plain program.
    QString sInstance;
    bool boVerbose = false; // --verbose: without windows, a line for every cycle too
};

// Reads the arguments that follow the program's name.
TCommandLine ParseCommandLine(const QStringList& lsArgs);

// An instance name becomes a folder name: 1 to 64 ASCII letters, digits, '_', '-' and
// '.', starting with a letter, a digit or '_' (so never "." or "..", nor an option).
bool boInstanceNameIsSafe(const QString& sName);

// The folders of instance sInstance: its settings file in <sConfigHome>/GX512/<sInstance>/,
// its data log, scratch page and graph image in <sDataHome>/GX512/<sInstance>/.
struct TInstanceFolders {
    QString sSettingsFolder;
    QString sDataFolder;
};
TInstanceFolders InstanceFolders(const QString& sInstance, const QString& sConfigHome,
                                 const QString& sDataHome);

// What main() does first, before any window or file: reads the command line, and either
// prints what it asks for (or why it is refused) and gives the exit code, or, for an
// instance, makes the instance's folders, makes its data folder the working folder and
// sets sSettingsFolder to its settings folder (left empty for the plain program), and
// gives nothing: the program then runs.
// pboVerbose, when given, is set to whether --verbose was given.
std::optional<int> oStartFromCommandLine(int argc, char* argv[], QString& sSettingsFolder,
                                         bool* pboVerbose = nullptr);
