#pragma once
// The channel table of the one device: each channel's field text from the last data line,
// the digital flag, each channel's plot value, which channels are in use and which are not
// plotted, and which of the last read's fields were no number. The three decoding steps of a
// read run on it in turn: PrelimFillDataFrmRaw cuts the data line, CalcIntegerEquiv converts
// the fields and judges the read, UseDataInsDataInsDatumFrmDeviceNArray builds its record.

#include "decode/ChannelValues.h"
#include "decode/ReadingCheck.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kChannelSlots = 8; // channel slots 0..7, of which the device fills 0..4

// Each data-record field's width, per channel slot (the digital flag is slot 4).
inline constexpr std::array<std::uint8_t, kChannelSlots> kbRecordFieldWidths{4, 5, 4, 5, 1, 0, 0, 0};

class TChannelTable {
public:
    TChannelTable(); // fields "p0" to "p4", channel 0 not plotted

    // Cuts the data line into the fields of channels 0 to 4 and sets the digital flag.
    void PrelimFillDataFrmRaw(std::string_view sDataFrmDeviceL);
    // The plot value of channels 0 to 3 (kiNotANumber for a field that is no number, with
    // one message block each in lsDevelOut), and the read's verdict from its data line.
    TReadVerdict CalcIntegerEquiv(std::string_view sDataFrmDeviceL, std::vector<std::string>& lsDevelOut);
    // The read's data record. A control character in a field (tab aside) is written as '?',
    // so the data log stays a text file.
    std::string UseDataInsDataInsDatumFrmDeviceNArray(const std::string& sTimeText, std::uint8_t bWhichDevice,
                                                      std::int32_t liCycles) const;

    // Channels not plotted in this cycle: those suppressed, and those whose field was no
    // number (the stand-in value must not be drawn as a measurement).
    std::array<bool, kChannelSlots> boNotPlotted() const;
    // The numeric channel's value at the last read, nothing when its field was no number.
    std::optional<std::int32_t> oValue(std::size_t iChannel) const;

    std::array<std::string, kChannelSlots> sDatumFrmDevice;
    bool boCrudeDigitalBitIs1 = false;
    std::array<std::int32_t, kChannelSlots> iDatumForPlotPoint{};
    std::uint8_t bParamIndexLast = 4;
    std::array<bool, kChannelSlots> boSuppressParamsData{};
    std::array<bool, kNumericChannels> boChannelFailed{}; // at the last conversion
};

// A record field as the data log takes it: control characters other than tab become '?'.
std::string sTextForLog(std::string_view s);
