#pragma once
// Where the graph image goes: its full name, its probe file and the name-box rules.

#include <QString>

#include <string>
#include <vector>

// sPathAndName2 immediately followed by sExt2; nothing added, removed or tested.
QString sBuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2);

// Removes every trailing "."; true when there was one to remove.
bool boStripTrailingDots(QString& sSpec);

// The developer-memo lines of a failed write test (after an item header).
std::vector<std::string> lsProbeNotSavedLines();

// The developer-memo lines when a scroll could not save the image.
std::vector<std::string> lsImageNotSavedLines(const QString& sPath, const QString& sReason);
