#pragma once
// Who made the program and where to read about it.

#include <QString>

inline constexpr const char* ksInfoURL = "https://gx512.example.org/info/";
// The version the caption names: the fork's origin, then the fork's own date.
inline constexpr const char* ksVersion = "Fork-of-31-Jan-19/05-Mar-19";

// The four lines of the Help box: name and maker, then the address over two lines.
QString sHelpText();
