// Decoding a data line: fields, channel values and the data record.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "decode/ChannelValues.h"
#include "decode/DataRecord.h"
#include "decode/Extract.h"
#include "files/DoneWithLib.h"

#include <span>

// Overwrites the text of channels 0 to 4 even when the line is short, so no field of an earlier
// read stays behind.
void TGX512f1::PrelimFillDataFrmRaw(std::uint8_t /*bWhichServerL*/, const std::string& sDataFrmDeviceL)
{
    const TDataLineFields udr = udrExtractFields(sDataFrmDeviceL);
    for (std::size_t i = 0; i < udr.sField.size(); ++i)
        sDatumFrmDevice[i] = udr.sField[i];
    boCrudeDigitalBitIs1 = udr.boDigitalBitIs1;
}

// Converts what PrelimFillDataFrmRaw stored, so it has to run after it. A field that is no number
// still fills its plot point, with kiNotANumber.
void TGX512f1::CalcIntegerEquiv(std::uint8_t /*bWhichServerL*/)
{
    std::vector<std::string> lsDevel;
    iDatumForPlotPoint[0] = iConvertKludge19302hhhh(sDatumFrmDevice[0], lsDevel);
    iDatumForPlotPoint[1] = iConvertKludge19131sttt(sDatumFrmDevice[1], lsDevel);
    iDatumForPlotPoint[2] = iConvertKludge19302hhhh(sDatumFrmDevice[2], lsDevel);
    iDatumForPlotPoint[3] = iConvertKludge19131sttt(sDatumFrmDevice[3], lsDevel);
    GX512_readings_f1->meTmpMemoForDevelMsgs->addBytesLines(lsDevel); // they quote device bytes
    NoteChannelValuesForMetrics();
}

void TGX512f1::UseDataInsDataInsDatumFrmDeviceNArray(std::uint8_t bWhichServerL)
{
    // After an error no record is made, and the time and outcome of the last reading stay as they
    // were.
    if (!boNoErrorYet)
        return;
    // The table holds the last channel's index, not a count: 4 means five channels, 0 to 4. An
    // out-of-range server number makes at() throw before anything is logged.
    const std::size_t nChannels = std::size_t(bParamIndexLast.at(bWhichServerL)) + 1;
    const std::string sRecord = sBuildDataRecord(
        sBuildKepDateTime(dtNowish, 6), bWhichDevice,
        std::span<const std::string>(sDatumFrmDevice).first(nChannels),
        std::span<const std::uint8_t>(bFixedFieldSize.at(bWhichServerL)).first(nChannels), liCycles);
    meLog->addBytes(sRecord);
    meBufferForDataToGoToDataFile->addBytes(sRecord);
    dtLastReading = dtNowish;
    sReadOutcome = "Record: " + sRecord;
}
