// Reading the device: one HTTP GET of the watched page per read.

#include "app/TGX512f1.h"

void TGX512f1::TryToAccessDevice(std::uint8_t& bErrCodeRet, std::string&, std::string&)
{
    bErrCodeRet = 1;
}

bool TGX512f1::DownloadHTTP(const std::string&, const QString&)
{
    return false;
}
