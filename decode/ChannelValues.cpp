/*
 * Reads a channel field as a whole number for plotting. Both converters go through one helper and
 * differ just in the error code they quote, while oChannelValue gives the same parse without a
 * memo entry.
 */
#include "decode/ChannelValues.h"

#include "files/DevelMsgs.h"
#include "files/IntegerText.h"

namespace {

std::int32_t iConvertField(std::string_view s, const char* sErrorCode, std::vector<std::string>& lsDevelOut)
{
    if (const auto o = oChannelValue(s))
        return *o;
    // A field that really reads 999 returned above, so the entry, not the value, tells a bad field
    // from a true 999.
    AppendDevelEntry(lsDevelOut, {"Encountered a string that wasn't a number:" + std::string(s),
                                  "Likely cause: Wrong value in ini file for WhereFmtCodeLineIs",
                                  "To discuss with program author, if you can't solve yourself,",
                                  std::string("quote \"") + sErrorCode + "\""});
    return kiNotANumber;
}

} // namespace

std::optional<std::int32_t> oChannelValue(std::string_view s)
{
    return oParseInt32(s);
}

std::int32_t iConvertKludge19302hhhh(std::string_view s, std::vector<std::string>& lsDevelOut)
{
    return iConvertField(s, "Error 19305e", lsDevelOut);
}

std::int32_t iConvertKludge19131sttt(std::string_view s, std::vector<std::string>& lsDevelOut)
{
    return iConvertField(s, "Error 19305f", lsDevelOut);
}
