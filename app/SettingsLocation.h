#pragma once
// Where the settings file lives. Beside the program when the program's folder takes
// writes, as when it runs from its build folder; otherwise, as for a program installed
// in a system folder, in the user's configuration folder.

#include <QString>

inline constexpr const char* ksSettingsFileName = "GX512ini.txt";

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when that is unset or
// not an absolute path.
QString sUserConfigHome();

// The settings file for a program in sProgramFolder. When that folder takes no writes the
// file is <sConfigHome>/GX512/GX512ini.txt; the first time, that folder is made and a
// settings file beside the program, if there is one, is copied there as the starting point.
QString sSettingsFileFor(const QString& sProgramFolder, const QString& sConfigHome);
