#include "graph/JpegExport.h"

#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// One compression: the compress struct, its error manager and the memory destination's
// buffer, which libjpeg allocates with malloc and grows as it writes.
class TJpegCompress {
public:
    TJpegCompress()
    {
        std::memset(&cinfo, 0, sizeof cinfo); // jpeg_destroy_compress is a no-op on this
        std::memset(&err, 0, sizeof err);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = JpegErrorExit;
    }
    ~TJpegCompress()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(pOut);
    }
    TJpegCompress(const TJpegCompress&) = delete;
    TJpegCompress& operator=(const TJpegCompress&) = delete;

    jpeg_compress_struct cinfo;
    TJpegErrorMgr err;
    unsigned char* pOut = nullptr;
    unsigned long ulOutSize = 0;
};

// libjpeg reports an error by longjmp back into this frame, which therefore holds no
// object with a destructor. Returns false on an error, the message in c->err.sMessage.
bool boCompress(TJpegCompress* c, const unsigned char* pRgb, int iWidth, int iHeight, std::ptrdiff_t iStride,
                int iQuality)
{
    if (setjmp(c->err.jb) != 0)
        return false;
    jpeg_compress_struct* ci = &c->cinfo;
    jpeg_create_compress(ci);
    jpeg_mem_dest(ci, &c->pOut, &c->ulOutSize);
    ci->image_width = JDIMENSION(iWidth);
    ci->image_height = JDIMENSION(iHeight);
    ci->input_components = 3;
    ci->in_color_space = JCS_RGB;
    jpeg_set_defaults(ci);
    jpeg_set_quality(ci, iQuality, TRUE);
    for (int i = 0; i < ci->num_components; ++i) {
        ci->comp_info[i].h_samp_factor = 1;
        ci->comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(ci, TRUE);
    while (ci->next_scanline < ci->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pRgb + std::ptrdiff_t(ci->next_scanline) * iStride);
        jpeg_write_scanlines(ci, &row, 1);
    }
    jpeg_finish_compress(ci);
    return true;
}

} // namespace

TJpegResult EncodeRgbAsJpeg(const unsigned char* pRgb, int iWidth, int iHeight, std::ptrdiff_t iStride,
                            int iQuality)
{
    TJpegResult r;
    TJpegCompress c;
    if (!boCompress(&c, pRgb, iWidth, iHeight, iStride, iQuality)) {
        r.sError = std::string("JPEG encoder: ") + c.err.sMessage;
        return r;
    }
    r.bytes.assign(c.pOut, c.pOut + c.ulOutSize);
    return r;
}

TJpegResult EncodeImageAsJpeg(const QImage& img, int iQuality)
{
    if (img.isNull())
        return {{}, "JPEG encoder: there is no picture"};
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    return EncodeRgbAsJpeg(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), iQuality);
}

QString sWriteFileAtomically(const QString& sPath, const std::vector<unsigned char>& bytes)
{
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    const auto n = qint64(bytes.size());
    if (f.write(reinterpret_cast<const char*>(bytes.data()), n) != n) {
        const QString sReason = f.errorString();
        f.cancelWriting();
        return sReason;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}

QString sSaveImageAsJpegFile(const QImage& img, const QString& sPath)
{
    const TJpegResult r = EncodeImageAsJpeg(img);
    if (!r.boOk())
        return QString::fromStdString(r.sError);
    return sWriteFileAtomically(sPath, r.bytes);
}
