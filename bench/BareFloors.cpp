/*
 * Does the steps of a reading cycle with direct library and system calls: fetch a page, decode its
 * data line, scroll and encode a chart, append a log line. Page text links sBareGet to
 * boBareDecode, which returns false for the empty string a failed fetch gives. boBareScroll chains
 * the chart steps and changes the caller's chart in place. No state is kept between calls.
 */
#include "BareFloors.h"

#include <curl/curl.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::size_t OnBody(char* p, std::size_t cbSize, std::size_t n, void* pv)
{
    // libcurl may deliver the body in several pieces, so each is appended; returning any other
    // count would abort the transfer.
    static_cast<std::string*>(pv)->append(p, cbSize * n);
    return cbSize * n;
}

int iField(const std::string& s, std::size_t iStart, std::size_t cb)
{
    return std::atoi(s.substr(iStart, cb).c_str());
}

} // namespace

std::string sBenchDevicePage()
{
    std::string s = "<html><head><title>Device</title></head><body><pre>\r\n";
    for (int i = 2; i <= 7; ++i)
        s += "<p>line " + std::to_string(i) + " of a device page, about the size of a real one</p>\r\n";
    // The format line is the eighth, index 7 from zero, and the values follow it: boBareDecode
    // with iFmtLine 7 reads 512, 215, 487, -12 and true.
    s += "hhhhsttthhhhstttb\r\n0512+2150487-0121\r\n";
    for (int i = 10; s.size() < 1450; ++i)
        s += "<p>line " + std::to_string(i) + ": more of the page after the data line</p>\r\n";
    return s + "</pre></body></html>\r\n";
}

std::string sBareGet(const std::string& sURL)
{
    CURL* h = curl_easy_init();
    std::string sBody;
    curl_easy_setopt(h, CURLOPT_URL, sURL.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sBody);
    if (curl_easy_perform(h) != CURLE_OK)
        sBody.clear();
    curl_easy_cleanup(h);
    return sBody;
}

void TBareChart::Shift()
{
    for (int y = 0; y < kiHeight; ++y) {
        std::uint32_t* pRow = vPixels.data() + std::size_t(y) * kiWidth;
        // The ranges overlap, hence memmove. The last column keeps its old pixels: a b c d becomes
        // b c d d.
        std::memmove(pRow, pRow + 1, (kiWidth - 1) * sizeof(std::uint32_t));
    }
}

std::vector<unsigned char> BareEncode(const unsigned char* pPixels, int iWidth, int iHeight, int iStride)
{
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* pOut = nullptr;
    unsigned long cbOut = 0;
    jpeg_mem_dest(&ci, &pOut, &cbOut);
    ci.image_width = JDIMENSION(iWidth);
    ci.image_height = JDIMENSION(iHeight);
    ci.input_components = 4;
    // A 32-bit QImage pixel is 0xffRRGGBB in a little-endian word: B, G, R, then the pad byte.
    ci.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, and they reset quality and sampling, so those are set
    // afterwards.
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, 75, TRUE);
    // Factors of 1 for every component keep colour at full resolution.
    for (int i = 0; i < ci.num_components; ++i)
        ci.comp_info[i].h_samp_factor = ci.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&ci, TRUE);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pPixels + std::size_t(ci.next_scanline) * std::size_t(iStride));
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    // pOut and cbOut are final only after jpeg_finish_compress; libjpeg allocated the buffer, and
    // freeing it is left to the caller.
    std::vector<unsigned char> bytes(pOut, pOut + cbOut);
    jpeg_destroy_compress(&ci);
    std::free(pOut);
    return bytes;
}

bool boBareWriteAndRename(const std::string& sPath, const std::vector<unsigned char>& bytes)
{
    const std::string sTemp = sPath + ".tmp";
    const int fd = ::open(sTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, so a partial file is never renamed over sPath.
    const bool boWritten = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close comes first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && boWritten && std::rename(sTemp.c_str(), sPath.c_str()) == 0;
}

bool boBareScroll(TBareChart& chart, const std::string& sPath)
{
    const std::vector<unsigned char> bytes =
        BareEncode(reinterpret_cast<const unsigned char*>(chart.vPixels.data()), TBareChart::kiWidth,
                   TBareChart::kiHeight, TBareChart::kiWidth * 4);
    chart.Shift();
    return boBareWriteAndRename(sPath, bytes);
}

bool boBareDecode(const std::string& sPage, int iFmtLine, TBareReading& udr)
{
    std::size_t iStart = 0;
    // Passes iFmtLine + 1 line ends, stopping at the line after the format line.
    for (int i = 0; i <= iFmtLine; ++i) {
        iStart = sPage.find('\n', iStart);
        if (iStart == std::string::npos)
            return false;
        ++iStart;
    }
    const std::size_t iEnd = sPage.find_first_of("\r\n", iStart);
    const std::string sLine =
        sPage.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
    // Four fields of four characters plus the digital flag need 17; udr is untouched on failure.
    if (sLine.size() < 17)
        return false;
    udr.aiValue[0] = iField(sLine, 0, 4);
    udr.aiValue[1] = iField(sLine, 4, 4);
    udr.aiValue[2] = iField(sLine, 8, 4);
    udr.aiValue[3] = iField(sLine, 12, 4);
    udr.boDigital = sLine[16] == '1';
    return true;
}

bool boBareAppendLineSynced(const std::string& sPath, const std::string& sLine)
{
    FILE* f = std::fopen(sPath.c_str(), "ab");
    if (!f)
        return false;
    // fflush must precede fdatasync, which cannot see bytes still in the stdio buffer.
    const bool boWritten = std::fputs(sLine.c_str(), f) >= 0 && std::fputs("\r\n", f) >= 0 &&
                           std::fflush(f) == 0 && ::fdatasync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && boWritten;
}

bool boBareAppendLine(const std::string& sPath, const std::string& sLine)
{
    FILE* f = std::fopen(sPath.c_str(), "ab");
    if (!f)
        return false;
    const bool boWritten = std::fputs(sLine.c_str(), f) >= 0 && std::fputs("\r\n", f) >= 0;
    // Buffered text may reach the file only in fclose, so its result counts too.
    return std::fclose(f) == 0 && boWritten;
}
