#pragma once
// Who made the program and where to read about it.

#include <QString>

inline constexpr const char* ksInfoURL = "https://gx512.example.org/info/";

// The four lines of the Help box: name and maker, then the address over two lines.
QString sHelpText();
