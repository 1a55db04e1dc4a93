// The data-log file and the start-up scratch-file test.

#include "app/TGX512f1.h"
#include "files/TextFileNS4.h"

void TGX512f1::ConsiderWriteToDataLogFile(bool, bool) {}

void TGX512f1::FileOpenRewriteOrAppendNS4(const QString&, const QString&, std::unique_ptr<TTextFileNS4>&,
                                          std::uint8_t& bErrCodeNS4L)
{
    bErrCodeNS4L = 1;
}

void TGX512f1::LineToFileNS4(const std::string&, TTextFileNS4&) {}

void TGX512f1::FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L)
{
    dfHndlNS4L.reset();
}

void TGX512f1::TestCanSaveScratchFile() {}
