#pragma once
// Developer messages: the prefix of every developer message box, and the item
// header that opens each entry of the readings window's developer memo.

#include <string>
#include <vector>

inline constexpr const char* ksDevelMsgPrefix = "debug- 08 Sep 18: ";

// The two lines of the item header, in order.
const std::vector<std::string>& DevelItemHeaderLines();

// Appends an item header and then sLines to lsEntry: one complete memo entry.
void AppendDevelEntry(std::vector<std::string>& lsEntry, const std::vector<std::string>& sLines);
