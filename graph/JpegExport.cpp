#include "graph/JpegExport.h"

#include "files/AtomicFile.h"

#include <QSysInfo>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct TJpegErrorMgr {
    jpeg_error_mgr pub; // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jb;
    char sMessage[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->sMessage);
    std::longjmp(err->jb, 1);
}

// The encoded bytes collect in a vector that the compression owns, so that an error at
// any point leaves nothing for libjpeg's destination to free or to lose.
struct TVectorDest {
    jpeg_destination_mgr pub; // first, so that libjpeg's pointer to it is a pointer to the whole
    std::vector<unsigned char>* pBytes;
};

constexpr std::size_t kcbDestChunk = 16384;

// Adds a chunk of room after the bytes written so far; false when memory runs out.
bool boGrow(TVectorDest* d, std::size_t cbUsed) noexcept
{
    try {
        d->pBytes->resize(cbUsed + kcbDestChunk);
    } catch (...) {
        return false;
    }
    d->pub.next_output_byte = d->pBytes->data() + cbUsed;
    d->pub.free_in_buffer = kcbDestChunk;
    return true;
}

// No exception may cross libjpeg's C frames: running out of memory becomes libjpeg's own
// error, reported through error_exit like any other.
void DestInit(j_compress_ptr cinfo)
{
    if (!boGrow(reinterpret_cast<TVectorDest*>(cinfo->dest), 0))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

boolean DestEmpty(j_compress_ptr cinfo)
{
    // libjpeg asks for room only when the whole buffer is full.
    auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
    if (!boGrow(d, d->pBytes->size()))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    return TRUE;
}

void DestTerm(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
    d->pBytes->resize(d->pBytes->size() - d->pub.free_in_buffer);
}

// One compression: the compress struct, its error manager and its destination.
class TJpegCompress {
public:
    TJpegCompress()
    {
        std::memset(&cinfo, 0, sizeof cinfo); // jpeg_destroy_compress is a no-op on this
        std::memset(&err, 0, sizeof err);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = JpegErrorExit;
        dest.pub.init_destination = DestInit;
        dest.pub.empty_output_buffer = DestEmpty;
        dest.pub.term_destination = DestTerm;
        dest.pBytes = &bytes;
    }
    ~TJpegCompress() { jpeg_destroy_compress(&cinfo); }
    TJpegCompress(const TJpegCompress&) = delete;
    TJpegCompress& operator=(const TJpegCompress&) = delete;

    jpeg_compress_struct cinfo;
    TJpegErrorMgr err;
    TVectorDest dest{};
    std::vector<unsigned char> bytes;
};

// How the encoder's input holds a pixel.
struct TPixelLayout {
    int iBytesPerPixel;
    J_COLOR_SPACE colorSpace;
};
constexpr TPixelLayout kRgb24{3, JCS_RGB};
// QImage::Format_RGB32: one 32-bit word 0xffRRGGBB per pixel, in the machine's byte order.
constexpr TPixelLayout kQImageRgb32{4, QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX
                                                                                     : JCS_EXT_XRGB};

// libjpeg reports an error by longjmp back into this frame, which therefore holds no
// object with a destructor. Returns false on an error, the message in c->err.sMessage.
bool boCompress(TJpegCompress* c, const unsigned char* pPixels, TPixelLayout layout, int iWidth, int iHeight,
                std::ptrdiff_t iStride, int iQuality)
{
    if (setjmp(c->err.jb) != 0)
        return false;
    jpeg_compress_struct* ci = &c->cinfo;
    jpeg_create_compress(ci);
    ci->dest = &c->dest.pub;
    ci->image_width = JDIMENSION(iWidth);
    ci->image_height = JDIMENSION(iHeight);
    ci->input_components = layout.iBytesPerPixel;
    ci->in_color_space = layout.colorSpace;
    jpeg_set_defaults(ci);
    jpeg_set_quality(ci, iQuality, TRUE);
    for (int i = 0; i < ci->num_components; ++i) {
        ci->comp_info[i].h_samp_factor = 1;
        ci->comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(ci, TRUE);
    while (ci->next_scanline < ci->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pPixels + std::ptrdiff_t(ci->next_scanline) * iStride);
        jpeg_write_scanlines(ci, &row, 1);
    }
    jpeg_finish_compress(ci);
    return true;
}

} // namespace

namespace {

TJpegResult udrEncode(const unsigned char* pPixels, TPixelLayout layout, int iWidth, int iHeight,
                      std::ptrdiff_t iStride, int iQuality)
{
    TJpegResult r;
    TJpegCompress c;
    if (!boCompress(&c, pPixels, layout, iWidth, iHeight, iStride, iQuality)) {
        r.sError = std::string("JPEG encoder: ") + c.err.sMessage;
        return r;
    }
    r.bytes = std::move(c.bytes);
    return r;
}

} // namespace

TJpegResult EncodeRgbAsJpeg(const unsigned char* pRgb, int iWidth, int iHeight, std::ptrdiff_t iStride,
                            int iQuality)
{
    return udrEncode(pRgb, kRgb24, iWidth, iHeight, iStride, iQuality);
}

TJpegResult EncodeImageAsJpeg(const QImage& img, int iQuality)
{
    if (img.isNull())
        return {{}, "JPEG encoder: there is no picture"};
    // The graph is 32-bit already: libjpeg reads its words as they are, which saves a
    // conversion to 24-bit pixels (and its copy of the picture) at every save.
    const QImage rgb32 = img.convertToFormat(QImage::Format_RGB32); // a shared copy when it is
    return udrEncode(rgb32.constBits(), kQImageRgb32, rgb32.width(), rgb32.height(), rgb32.bytesPerLine(),
                     iQuality);
}

QString sSaveImageAsJpegFile(const QImage& img, const QString& sPath)
{
    const TJpegResult r = EncodeImageAsJpeg(img);
    if (!r.boOk())
        return QString::fromStdString(r.sError);
    // Not synced: here the sync added 0.3 to 0.7 ms to a save on an idle disk, but about
    // 8 ms (one in ten over 20 ms) while other programs wrote (bench/bench_files), and it
    // would hold up the window; an image lost to a power cut is rewritten at the next scroll.
    return sWriteFileAtomically(sPath, QByteArrayView(r.bytes.data(), qsizetype(r.bytes.size())),
                                TDiskSync::kNoSync);
}
