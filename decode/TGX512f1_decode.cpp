// Decoding a data line: fields, channel values and the data record.

#include "app/TGX512f1.h"

void TGX512f1::PrelimFillDataFrmRaw(std::uint8_t, const std::string&) {}

void TGX512f1::CalcIntegerEquiv(std::uint8_t) {}

void TGX512f1::UseDataInsDataInsDatumFrmDeviceNArray(std::uint8_t) {}
