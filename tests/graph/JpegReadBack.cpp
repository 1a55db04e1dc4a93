/*
 * Decodes JPEG bytes with libjpeg and reports their form and pixels, so that a test can compare
 * them with what the program should publish. ReadJpeg runs boDecode twice, first for the header,
 * whose size sets the pixel buffer, then for the pixels; a libjpeg error jumps out of either pass,
 * and its message goes into sError. sDiffersFromPublishedGraph checks the result against fixed
 * values and the tables from ExpectedQuantTables.
 */
#include "tests/graph/JpegReadBack.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

struct TErr {
    // Must stay first: libjpeg hands back a pointer to this member, and ErrorExit casts it to
    // TErr.
    jpeg_error_mgr pub;
    std::jmp_buf jb;
    char sMessage[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<TErr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->sMessage);
    // libjpeg requires that error_exit does not return; its default would end the process.
    std::longjmp(e->jb, 1);
}

struct TDecompress {
    jpeg_decompress_struct cinfo;
    TErr err;
    TDecompress()
    {
        // Zeroed so that the destructor can run even when the decompressor was not fully created.
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&err, 0, sizeof err);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
    }
    ~TDecompress() { jpeg_destroy_decompress(&cinfo); }
};

// No object with a destructor in this frame: errors longjmp back here.
bool boDecode(TDecompress* d, const unsigned char* p, unsigned long n, TJpegReadBack* out,
              unsigned char* pRgb, std::size_t nRgb)
{
    if (setjmp(d->err.jb) != 0)
        return false;
    jpeg_decompress_struct* ci = &d->cinfo;
    jpeg_create_decompress(ci);
    jpeg_mem_src(ci, p, n);
    jpeg_read_header(ci, TRUE);
    out->iWidth = int(ci->image_width);
    out->iHeight = int(ci->image_height);
    out->iComponents = ci->num_components;
    out->boProgressive = ci->progressive_mode;
    for (int c = 0; c < ci->num_components; ++c)
        out->lsSampling.push_back({ci->comp_info[c].h_samp_factor, ci->comp_info[c].v_samp_factor});
    for (int t = 0; t < 2; ++t)
        if (ci->quant_tbl_ptrs[t])
            for (int i = 0; i < 64; ++i)
                out->quant[t][i] = ci->quant_tbl_ptrs[t]->quantval[i];
    if (pRgb == nullptr || nRgb < std::size_t(ci->image_width) * ci->image_height * 3)
        return true;
    // Set between jpeg_read_header, which chooses a default, and jpeg_start_decompress, which uses
    // it.
    ci->out_color_space = JCS_RGB;
    jpeg_start_decompress(ci);
    while (ci->output_scanline < ci->output_height) {
        JSAMPROW row = pRgb + std::size_t(ci->output_scanline) * ci->output_width * 3;
        jpeg_read_scanlines(ci, &row, 1);
    }
    jpeg_finish_decompress(ci);
    return true;
}

// The frame marker that the file carries: 0xC0 for a baseline frame; 0 when none is found.
int iFrameMarker(const std::string& s)
{
    std::size_t i = 2; // after SOI
    while (i + 4 <= s.size() && static_cast<unsigned char>(s[i]) == 0xFF) {
        const int m = static_cast<unsigned char>(s[i + 1]);
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return m;
        const std::size_t len =
            std::size_t(static_cast<unsigned char>(s[i + 2])) << 8 | static_cast<unsigned char>(s[i + 3]);
        // The length counts its own two bytes but not the marker's two: a length of 16 at i = 2
        // leads to i = 20.
        i += 2 + len;
    }
    return 0;
}

} // namespace

TJpegReadBack ReadJpeg(const std::string& sBytes)
{
    TJpegReadBack r;
    const auto* p = reinterpret_cast<const unsigned char*>(sBytes.data());
    {
        TDecompress d; // header first, to size the pixel buffer
        if (!boDecode(&d, p, sBytes.size(), &r, nullptr, 0)) {
            r.sError = d.err.sMessage;
            return r;
        }
    }
    r.boBaseline = iFrameMarker(sBytes) == 0xC0;
    r.rgb.resize(std::size_t(r.iWidth) * std::size_t(r.iHeight) * 3);
    // The second pass fills another result, since boDecode appends to lsSampling and would list
    // the components twice in r.
    TJpegReadBack full;
    TDecompress d;
    if (!boDecode(&d, p, sBytes.size(), &full, r.rgb.data(), r.rgb.size()))
        r.sError = d.err.sMessage;
    return r;
}

std::array<std::array<std::uint16_t, 64>, 2> ExpectedQuantTables(int iQuality)
{
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    ci.in_color_space = JCS_RGB;
    ci.input_components = 3;
    // Needs the input colour space set before it, and comes before jpeg_set_quality because it
    // sets a quality of its own.
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, iQuality, TRUE);
    std::array<std::array<std::uint16_t, 64>, 2> q{};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i)
            q[t][i] = ci.quant_tbl_ptrs[t]->quantval[i];
    jpeg_destroy_compress(&ci);
    return q;
}

std::string sDiffersFromPublishedGraph(const TJpegReadBack& j)
{
    if (!j.sError.empty())
        return j.sError;
    std::string s;
    if (j.iWidth != 700 || j.iHeight != 200)
        s += "size " + std::to_string(j.iWidth) + " x " + std::to_string(j.iHeight) + "; ";
    if (j.iComponents != 3)
        s += std::to_string(j.iComponents) + " components; ";
    if (j.boProgressive || !j.boBaseline)
        s += "not baseline; ";
    if (j.quant != ExpectedQuantTables(75))
        s += "not the tables of quality 75; ";
    // The text is added once for each component that is not 1 x 1: a 2 x 2 luminance with 1 x 1
    // chrominance gives it once.
    for (const auto& sampling : j.lsSampling)
        if (sampling != std::array<int, 2>{1, 1})
            s += "subsampled; ";
    return s;
}
