/*
 * Builds developer memo entries by appending a fixed two-line header and then the caller's lines,
 * leaving entries already in the vector in front.
 */
#include "files/DevelMsgs.h"

const std::vector<std::string>& DevelItemHeaderLines()
{
    static const std::vector<std::string> lsHeader{"---", "((datestamp to go here eventually))"};
    return lsHeader;
}

void AppendDevelEntry(std::vector<std::string>& lsEntry, const std::vector<std::string>& sLines)
{
    const auto& lsHeader = DevelItemHeaderLines();
    lsEntry.insert(lsEntry.end(), lsHeader.begin(), lsHeader.end());
    lsEntry.insert(lsEntry.end(), sLines.begin(), sLines.end());
}
