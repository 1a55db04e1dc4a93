/*
 * Carries one read from data line to log record, with the table's arrays as shared state.
 * PrelimFillDataFrmRaw must run before CalcIntegerEquiv, which converts the stored field texts.
 * The record is built from those same texts, not from the converted values, while boNotPlotted and
 * oValue report on the last conversion.
 */
#include "decode/ChannelTable.h"

#include "decode/DataRecord.h"
#include "decode/Extract.h"

#include <algorithm>
#include <optional>
#include <span>

TChannelTable::TChannelTable()
{
    for (std::size_t i = 0; i <= kiDigitalChannel; ++i)
        sDatumFrmDevice[i] = "p" + std::to_string(i);
    boSuppressParamsData[0] = true; // channel 0 is not plotted
}

void TChannelTable::PrelimFillDataFrmRaw(std::string_view sDataFrmDeviceL)
{
    const TDataLineFields udr = udrExtractFields(sDataFrmDeviceL);
    for (std::size_t i = 0; i < udr.sField.size(); ++i)
        sDatumFrmDevice[i] = udr.sField[i];
    boCrudeDigitalBitIs1 = udr.boDigitalBitIs1;
}

TReadVerdict TChannelTable::CalcIntegerEquiv(std::string_view sDataFrmDeviceL,
                                             std::vector<std::string>& lsDevelOut)
{
    // Channels 0 and 2 are hex-coded, 1 and 3 signed decimal.
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n) {
        iDatumForPlotPoint[n] = n % 2 == 0 ? iConvertKludge19302hhhh(sDatumFrmDevice[n], lsDevelOut)
                                           : iConvertKludge19131sttt(sDatumFrmDevice[n], lsDevelOut);
        // A signed decimal field can hold 999 as a real value, so the stored number alone cannot
        // tell a failed field.
        boChannelFailed[n] = !oChannelValue(sDatumFrmDevice[n]);
    }
    return udrJudgeReading(sDataFrmDeviceL);
}

std::string TChannelTable::UseDataInsDataInsDatumFrmDeviceNArray(const std::string& sTimeText,
                                                                 std::uint8_t bWhichDevice,
                                                                 std::int32_t liCycles) const
{
    // The cap keeps both spans inside the eight slots: a bParamIndexLast of 4 gives 5 channels,
    // 200 gives 8.
    const std::size_t nChannels = std::size_t(std::min<int>(bParamIndexLast, kChannelSlots - 1)) + 1;
    std::array<std::string, kChannelSlots> sFields;
    for (std::size_t i = 0; i < nChannels; ++i)
        sFields[i] = sTextForLog(sDatumFrmDevice[i]);
    return sBuildDataRecord(sTimeText, bWhichDevice, std::span<const std::string>(sFields).first(nChannels),
                            std::span<const std::uint8_t>(kbRecordFieldWidths).first(nChannels), liCycles);
}

std::array<bool, kChannelSlots> TChannelTable::boNotPlotted() const
{
    // Works on a copy, so a channel whose field failed is plotted again once it converts.
    std::array<bool, kChannelSlots> bo = boSuppressParamsData;
    for (std::size_t n = 0; n < std::size_t(kNumericChannels); ++n)
        bo[n] = bo[n] || boChannelFailed[n];
    return bo;
}

std::optional<std::int32_t> TChannelTable::oValue(std::size_t iChannel) const
{
    // The range test must come first, as boChannelFailed has entries for channels 0 to 3 only.
    if (iChannel >= std::size_t(kNumericChannels) || boChannelFailed[iChannel])
        return std::nullopt;
    return iDatumForPlotPoint[iChannel];
}

std::string sTextForLog(std::string_view s)
{
    std::string r(s);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and be replaced
    // as control characters.
    for (char& c : r)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = '?';
    return r;
}
