// A page as a cycle reads it: split into lines, the format and data lines taken by
// position, the fields cut from the data line, the numeric channels converted and the
// record built. Checked for any page: no line holds a line break and the lines with their
// breaks make up the whole page; the fields are the data line's bytes at their places; a
// channel's value is the field's number or the not-a-number mark with one developer entry;
// and the record has its fixed width, with every field, the device and the cycle at their
// fixed places.

#include "cycle/PageLines.h"
#include "decode/ChannelValues.h"
#include "decode/DataRecord.h"
#include "decode/Extract.h"
#include "files/DevelMsgs.h"
#include "files/IntegerText.h"
#include "fuzz/FuzzCheck.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* ksTarget = "page and record";
constexpr const char* ksTimeText = "19305k07"; // the record's time text is always 8 characters
// The program's field widths for channels 0 to 4.
constexpr std::array<std::uint8_t, kiDigitalChannel + 1> kbWidths{4, 5, 4, 5, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    if (cb < 3)
        return 0;
    // The first byte places the format line, the next two give the cycle number.
    const std::uint8_t bFmtLineIndex = pData[0] % 16;
    const std::int32_t liCycles = std::int32_t((pData[1] << 8 | pData[2]) % 100000);
    const std::string_view sPage(reinterpret_cast<const char*>(pData + 3), cb - 3);

    const std::vector<std::string> lsPage = SplitPageLines(sPage);
    std::size_t cbLines = 0;
    for (const std::string& s : lsPage) {
        if (s.find_first_of("\r\n") != std::string::npos)
            FuzzFail(ksTarget, "a line holds a line break", sPage, s);
        cbLines += s.size();
    }
    std::size_t nBreakBytes = 0;
    for (const char c : sPage)
        nBreakBytes += c == '\r' || c == '\n';
    if (cbLines + nBreakBytes != sPage.size())
        FuzzFail(ksTarget, "the lines and their breaks do not make up the page", sPage);

    const auto oLines = oTakeFmtAndDataLines(lsPage, bFmtLineIndex);
    if (oLines.has_value() != (std::size_t(bFmtLineIndex) + 1 < lsPage.size()))
        FuzzFail(ksTarget, "the two lines are taken when the page lacks them, or missed", sPage);
    if (!oLines)
        return 0;
    if (oLines->sFmtLine != lsPage[bFmtLineIndex] || oLines->sDataLine != lsPage[bFmtLineIndex + 1])
        FuzzFail(ksTarget, "the lines taken are not those at their places", sPage);
    const std::string& sData = oLines->sDataLine;

    const TDataLineFields udr = udrExtractFields(sData);
    for (std::size_t i = 0; i < kiDigitalChannel; ++i) {
        const std::string sExpected = 4 * i < sData.size() ? sData.substr(4 * i, 4) : std::string();
        if (udr.sField[i] != sExpected)
            FuzzFail(ksTarget, "a numeric field is not the data line's bytes at its place", sData,
                     udr.sField[i]);
    }
    if (!boDataLineIsComplete(sData)) {
        if (sData.size() >= kcbDataLine)
            FuzzFail(ksTarget, "a whole data line is taken for a short one", sData);
        return 0; // the cycle makes no record of a short line
    }
    if (udr.sField[kiDigitalChannel] != sData.substr(kcbDataLine - 1, 1) ||
        udr.boDigitalBitIs1 != (sData[kcbDataLine - 1] != '0'))
        FuzzFail(ksTarget, "the digital channel is not character 17", sData, udr.sField[kiDigitalChannel]);

    std::vector<std::string> lsDevel;
    std::size_t nNotNumbers = 0;
    for (std::size_t i = 0; i < kiDigitalChannel; ++i) {
        const std::size_t nBefore = lsDevel.size();
        const std::int32_t iValue = i % 2 == 0 ? iConvertKludge19302hhhh(udr.sField[i], lsDevel)
                                               : iConvertKludge19131sttt(udr.sField[i], lsDevel);
        const auto oNumber = oParseInt32(udr.sField[i]);
        if (oNumber ? iValue != *oNumber : iValue != kiNotANumber)
            FuzzFail(ksTarget, "a channel's value is not its field's number nor the mark", udr.sField[i],
                     std::to_string(iValue));
        if ((lsDevel.size() != nBefore) == oNumber.has_value())
            FuzzFail(ksTarget, "a developer entry for a number, or none for a field that is none",
                     udr.sField[i]);
        nNotNumbers += !oNumber;
    }
    if (lsDevel.size() != nNotNumbers * (DevelItemHeaderLines().size() + 4))
        FuzzFail(ksTarget, "an entry of another length than the header and four lines", sData);

    const std::string sRecord =
        sBuildDataRecord(ksTimeText, 0, std::span<const std::string>(udr.sField), kbWidths, liCycles);
    std::string sExpected = std::string(ksTimeText) + ",0,255,";
    for (std::size_t i = 0; i < udr.sField.size(); ++i)
        sExpected += std::string(kbWidths[i] - udr.sField[i].size(), ' ') + udr.sField[i] + ",";
    const std::string sCycle = std::to_string(liCycles);
    sExpected += std::string(kbCycleFieldWidth - sCycle.size(), ' ') + sCycle;
    constexpr std::size_t kcbRecord = 8 + 7 + 4 + 5 + 4 + 5 + 1 + 5 + kbCycleFieldWidth;
    if (sRecord.size() != kcbRecord)
        FuzzFail(ksTarget, "a record of another width", sData, sRecord);
    if (sRecord != sExpected)
        FuzzFail(ksTarget, "a field, the device or the cycle is not at its place in the record", sData,
                 sRecord);
    return 0;
}
