#pragma once
// Where the settings file lives. Beside the program when the program's folder takes
// writes, as when it runs from its build folder; otherwise, as for a program installed
// in a system folder, in the user's configuration folder.

#include <QString>

inline constexpr const char* ksSettingsFileName = "GX512ini.txt";

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when that is unset or
// not an absolute path.
QString sUserConfigHome();

// The user's data folder: $XDG_DATA_HOME, or ~/.local/share when that is unset or not an
// absolute path.
QString sUserDataHome();

// Makes the folder sPath and every missing folder above it, each one 0700: the settings
// and data of an instance are its user's alone. A folder that exists keeps its mode.
// False when a folder could not be made (errno tells why).
[[nodiscard]] bool boMakePrivateFolders(const QString& sPath);

// The settings file of a program in sProgramFolder: beside it when that folder takes
// writes, else <sConfigHome>/GX512/GX512ini.txt. Makes nothing.
QString sSettingsFileIn(const QString& sProgramFolder, const QString& sConfigHome);

// As sSettingsFileIn, for the program that keeps the file: the first time the file is in
// the configuration folder, the folder is made (0700) and a settings file beside the program,
// if there is one, is copied there as the starting point.
QString sSettingsFileFor(const QString& sProgramFolder, const QString& sConfigHome);
