/*
 * Joins time, device, padded channel fields and cycle number into one comma-separated line.
 */
#include "decode/DataRecord.h"

#include "files/DoneWithLib.h"

#include <stdexcept>

std::string sBuildDataRecord(const std::string& sTimeText, std::uint8_t bWhichDevice,
                             std::span<const std::string> sFields, std::span<const std::uint8_t> bWidths,
                             std::int32_t liCycles)
{
    // The loop below uses one index for both spans, so a shorter bWidths would be read past its
    // end.
    if (sFields.size() != bWidths.size())
        throw std::logic_error("data record: one width per channel field");
    std::string s = sTimeText + "," + std::to_string(bWhichDevice) + ",255,";
    for (std::size_t i = 0; i < sFields.size(); ++i)
        s += sAddSpacesLeft(sFields[i], bWidths[i]) + ",";
    return s + sAddSpacesLeft(std::to_string(liCycles), kbCycleFieldWidth);
}
