#pragma once
// Who made the program and where to read about it.

#include <QString>

// What Help, the address button and the main window say when the settings name no
// information address.
inline constexpr const char* ksNoInfoURLMsg =
    "No information address is set (settings file: InfoURL in [MainElements]).";

// The Help box: name and maker, then "Information at...." and sInfoURL over two lines,
// or, with no address, ksNoInfoURLMsg.
QString sHelpText(const QString& sInfoURL);
