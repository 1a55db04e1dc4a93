// The settings reader and writer over any text: a damaged text is never written; a sound
// one is written as a sound text that reads back to the same settings, and writing that
// again gives the same bytes.

#include "fuzz/FuzzCheck.h"
#include "settings/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* sWhat, std::string_view sOnce = {}, std::string_view sTwice = {})
{
    std::fprintf(stderr, "settings fuzz: %s\n", sWhat);
    FuzzShow("once", sOnce);
    FuzzShow("twice", sTwice);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), cb);
    const TSettingsRead r = ReadSettingsText(sText);
    QString sReason;
    const std::optional<std::string> oOnce = oSettingsTextWritten(sText, r.settings, sReason);
    if (!r.sDamage.isEmpty()) {
        if (oOnce)
            Fail("a damaged text was written");
        return 0;
    }
    if (!oOnce)
        Fail("a sound text was not written");
    const TSettingsRead rOnce = ReadSettingsText(*oOnce);
    if (!rOnce.sDamage.isEmpty())
        Fail("the written text is damaged", *oOnce);
    if (!(rOnce.settings == r.settings))
        Fail("the written text reads back to other settings", *oOnce);
    const std::optional<std::string> oTwice = oSettingsTextWritten(*oOnce, rOnce.settings, sReason);
    if (!oTwice || *oTwice != *oOnce)
        Fail("writing twice gives other bytes than writing once", *oOnce, oTwice.value_or(""));
    return 0;
}
