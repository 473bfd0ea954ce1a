/*
 * Decodes PNG and JPEG data into 8-bit RGB or RGBA pixels, keeps them with their size and alpha
 * flags, and encodes them again to memory or a file. Input is recognised by its first bytes,
 * decoded into a temporary struct and moved into the image only on success. PNG colours are
 * multiplied by alpha on loading and divided again on saving. Both libraries report errors by
 * longjmp, so the functions that call setjmp keep no objects with destructors; buffers belong to
 * their callers, which also free the library structs. A separate entry point decodes a PNG row by
 * row into a sink without holding the whole image.
 */
#include "CCImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>
// jpeglib.h needs size_t and FILE declared first (cstdio above).
#include <jerror.h>
#include <jpeglib.h>

#include "CCFileUtils.h"
#include "support/png_rows.h"

namespace cocos2d {

namespace {

// Pixels produced by a decoder.
struct Decoded {
    PixelBuffer pixels;
    // The row table and the scratch row live here and not in the decoding functions, because a
    // longjmp out of those would skip their destructors.
    std::vector<unsigned char*> rows;
    std::vector<unsigned char> scratch;
    int width = 0;
    int height = 0;
    int channels = 0;
};

// ---- PNG ------------------------------------------------------------------

struct PngSource {
    // Borrowed from the caller, and must stay valid until decoding ends. pos never exceeds length.
    const unsigned char* data;
    size_t length;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding n to pos, so the sum cannot overflow. With 100
    // bytes and pos 96, a request for 8 exceeds the remaining 4 and ends the decode.
    if (n > src->length - src->pos) {
        png_error(png, "truncated");
    }
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// libpng requires that its error handler does not return. This jumps to the setjmp of the function
// now running and drops the message; the caller just sees false.
void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
}

void premultiplyRow(unsigned char* rgba, size_t bytes)
{
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const unsigned a = rgba[i + 3];
        // Opaque pixels stay as they are; clear ones become black (most pixels of a sheet).
        if (a == 255) continue;
        if (a == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
            continue;
        }
        // Adding 127 rounds to the nearest value: 200 at alpha 128 is (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c) {
            rgba[i + c] = static_cast<unsigned char>((rgba[i + c] * a + 127) / 255);
        }
    }
}

// The decoded rows' layout after the reader's transforms.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    size_t rowBytes = 0;
    // 1 for a plain image, 7 for an interlaced one, whose rows are complete only after the last
    // pass.
    int passes = 1;
};

// Reads the header and sets the transforms to 8-bit RGB or RGBA; no C++ objects live in this
// frame, so longjmp is safe.
bool readPngLayout(png_structp png, png_infop info, PngSource* src, PngLayout* out)
{
    // libpng jumps back here with a non-zero value on an error. Each function that calls into
    // libpng for reading or writing sets its own jump point, since one set in a function that has
    // returned must not be used.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Set before the header is read, so that libpng itself rejects larger dimensions.
    png_set_user_limits(png, CCImage::kMaxDimension, CCImage::kMaxDimension);
    png_set_read_fn(png, src, pngRead);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Deflate cannot shrink data by more than about 1032:1; larger claims are corrupt.
    const double rawBytes = static_cast<double>(height) * (static_cast<double>(png_get_rowbytes(png, info)) + 1.0);
    if (rawBytes / 1032.0 > static_cast<double>(src->length)) {
        return false;
    }

    // Together these bring each colour type to 8-bit RGB or RGBA: palettes and grey are expanded,
    // a transparency chunk becomes an alpha channel, and 16-bit samples are scaled down.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    out->passes = png_set_interlace_handling(png);
    // Applies the transforms to the info struct. Channels and row bytes read before this call
    // would still describe the stored format.
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The buffers are sized from these values and later code steps through them as width times
    // channels, so another layout or padded rows must not pass.
    if ((channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8 ||
        rowBytes != static_cast<size_t>(width) * static_cast<size_t>(channels)) {
        return false;
    }
    out->width = width;
    out->height = height;
    out->channels = channels;
    out->rowBytes = rowBytes;
    return true;
}

// Reads every row into its place; no C++ objects live in this frame.
bool readPngImage(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    // Reads on to the end chunk, so a file cut off after its last pixel row is refused as well.
    png_read_end(png, nullptr);
    return true;
}

// Reads the rows of a non-interlaced image one by one into `row`, handing each to the sink
// premultiplied; no C++ objects live in this frame.
bool readPngRows(png_structp png, PngLayout const* layout, png_bytep row, PngRowSink* sink)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // The same buffer is used for each row, so a sink that needs the data later must copy it
    // during the call. If a later row is damaged, the sink has already received the earlier ones
    // although the result is false.
    for (png_uint_32 y = 0; y < layout->height; ++y) {
        png_read_row(png, row, nullptr);
        if (layout->channels == 4) premultiplyRow(row, layout->rowBytes);
        sink->row(static_cast<int>(y), row);
    }
    png_read_end(png, nullptr);
    return true;
}

// Allocates between the two guarded steps, outside any function with a jump point, so a failed
// resize travels as a normal exception to decodePng.
bool readPng(png_structp png, png_infop info, PngSource* src, Decoded* out)
{
    PngLayout layout;
    if (!readPngLayout(png, info, src, &layout)) {
        return false;
    }
    out->width = static_cast<int>(layout.width);
    out->height = static_cast<int>(layout.height);
    out->channels = layout.channels;
    out->pixels.resize(layout.rowBytes * layout.height);
    out->rows.resize(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        // These point into the pixel buffer, which must not be resized while they are in use.
        out->rows[y] = out->pixels.data() + layout.rowBytes * y;
    }
    return readPngImage(png, out->rows.data());
}

bool decodePng(const unsigned char* data, size_t length, Decoded& out)
{
    if (length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    // The signature check above consumed nothing: reading starts at position 0, and libpng reads
    // the signature again itself.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{data, length, 0};
    bool ok = false;
    // Catches a failed allocation here so that the read struct is still destroyed below.
    try {
        ok = readPng(png, info, &src, &out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

void pngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    // An exception must not travel through libpng's C code, so it is caught and turned into a
    // libpng error. png_error is called after the handler has ended, because jumping out of the
    // handler would skip the cleanup of the exception.
    bool grown = true;
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) {
        png_error(png, "out of memory");
    }
}

// Memory needs no flushing, but given a null function libpng would fall back to its own flush for
// stdio files.
void pngFlush(png_structp)
{
}

bool writePng(png_structp png, png_infop info, const Decoded* in, std::vector<unsigned char>* out)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(in->width), static_cast<png_uint_32>(in->height), 8,
                 in->channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows must have been set up by encodePng. The cast is needed because the interface of
    // libpng takes non-const rows, though it does not change them.
    png_write_image(png, const_cast<png_bytepp>(in->rows.data()));
    png_write_end(png, nullptr);
    return true;
}

// Takes the image non-const because it fills the row table, here and not in writePng, where a jump
// could skip an allocation's cleanup.
bool encodePng(Decoded& in, std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(in.width) * static_cast<size_t>(in.channels);
    in.rows.resize(static_cast<size_t>(in.height));
    for (int y = 0; y < in.height; ++y) {
        in.rows[static_cast<size_t>(y)] = in.pixels.data() + rowBytes * static_cast<size_t>(y);
    }
    bool ok = false;
    try {
        ok = writePng(png, info, &in, &out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to this part, and the handlers cast
    // it to the whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool truncated;
};

// libjpeg does not expect this handler to return, so it jumps back into readJpeg or writeJpeg.
void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr)
{
}

void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // Negative levels are warnings, the others trace output. At an early end of data libjpeg only
    // warns and fills up the rest of the image, so the flag is what lets readJpeg refuse a cut-off
    // file.
    if (level < 0) {
        if (err->mgr.msg_code == JWRN_JPEG_EOF) {
            err->truncated = true;
        }
        err->mgr.num_warnings++;
    }
}

void installJpegErrors(JpegError* err)
{
    // Goes first because it fills the complete manager; the handlers set below replace its
    // defaults, which would print messages and exit the process. The flag is not part of the
    // manager and is cleared separately.
    jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpegErrorExit;
    err->mgr.output_message = jpegOutputMessage;
    err->mgr.emit_message = jpegEmitMessage;
    err->truncated = false;
}

bool readJpeg(jpeg_decompress_struct* cinfo, JpegError* err, const unsigned char* data, size_t length, Decoded* out)
{
    if (setjmp(err->jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    // libjpeg reads straight from this memory, so it must stay valid until decoding is done.
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
        cinfo->image_width > static_cast<JDIMENSION>(CCImage::kMaxDimension) ||
        cinfo->image_height > static_cast<JDIMENSION>(CCImage::kMaxDimension)) {
        return false;
    }
    // Every 8 x 8 block of the image costs at least one bit in the file (its DC
    // coefficient); a generous factor of four leaves room for arithmetic coding. Larger
    // claims are corrupt and would only allocate memory.
    const double blocks = std::ceil(cinfo->image_width / 8.0) * std::ceil(cinfo->image_height / 8.0);
    // 8000 x 8000 pixels are 1000000 blocks, so fewer than 31250 bytes are refused.
    if (blocks / (8.0 * 4.0) > static_cast<double>(length)) {
        return false;
    }
    // libjpeg converts YCCK to CMYK but not CMYK to RGB, so four-channel files are read as CMYK
    // and converted in the loop below.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(cinfo);
    const int components = cinfo->output_components;
    // The row steps below rely on exactly this number of bytes per pixel.
    if (components != (cmyk ? 4 : 3)) {
        return false;
    }
    const size_t width = cinfo->output_width;
    const size_t height = cinfo->output_height;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->channels = 3;
    out->pixels.resize(width * height * 3);
    if (cmyk) {
        out->scratch.resize(width * 4);
    }
    unsigned char* cmykRow = out->scratch.data();
    while (cinfo->output_scanline < cinfo->output_height) {
        const size_t y = cinfo->output_scanline;
        unsigned char* dst = out->pixels.data() + y * width * 3;
        // RGB rows are decoded directly into their final place; CMYK rows are wider and go through
        // the scratch row.
        JSAMPROW row = cmyk ? cmykRow : dst;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            return false;
        }
        if (cmyk) {
            // Adobe writes inverted CMYK: each channel already holds 255 - ink.
            for (size_t x = 0; x < width; ++x) {
                // As values are inverted, multiplying by k darkens the colour: channel 200 with k
                // 128 gives 100, and k 0, full black ink, gives 0.
                const unsigned k = cmykRow[x * 4 + 3];
                for (int c = 0; c < 3; ++c) {
                    dst[x * 3 + c] = static_cast<unsigned char>((cmykRow[x * 4 + c] * k + 127) / 255);
                }
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return !err->truncated;
}

bool decodeJpeg(const unsigned char* data, size_t length, Decoded& out)
{
    if (length < 3 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    jpeg_decompress_struct cinfo;
    // Zeroed so that the destroy call at the end finds no memory manager and does nothing if
    // creation fails early.
    std::memset(&cinfo, 0, sizeof(cinfo));
    JpegError err;
    installJpegErrors(&err);
    // Must be set before the struct is created, since creation already reports its errors through
    // it.
    cinfo.err = &err.mgr;
    bool ok = false;
    try {
        ok = readJpeg(&cinfo, &err, data, length, &out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

struct JpegBuffer {
    // Starting from null makes libjpeg allocate and grow the buffer itself with malloc, which is
    // why encodeJpeg uses free and not delete.
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

bool writeJpeg(jpeg_compress_struct* cinfo, JpegError* err, const Decoded* in, int quality, JpegBuffer* buffer)
{
    if (setjmp(err->jump)) {
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &buffer->data, &buffer->size);
    cinfo->image_width = static_cast<JDIMENSION>(in->width);
    cinfo->image_height = static_cast<JDIMENSION>(in->height);
    // The caller must supply three bytes per pixel; saveToMemory drops alpha before it gets here.
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it is set first, and they would overwrite
    // the quality if they came after it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t rowBytes = static_cast<size_t>(in->width) * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(in->pixels.data() + rowBytes * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool encodeJpeg(const Decoded& in, int quality, std::vector<unsigned char>& out)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    JpegError err;
    installJpegErrors(&err);
    cinfo.err = &err.mgr;
    JpegBuffer buffer;
    // Quality outside the range is pulled in: 0 becomes 1 and 150 becomes 100.
    bool ok = writeJpeg(&cinfo, &err, &in, std::clamp(quality, 1, 100), &buffer);
    jpeg_destroy_compress(&cinfo);
    if (ok && buffer.data) {
        out.assign(buffer.data, buffer.data + buffer.size);
    }
    std::free(buffer.data);
    return ok && !out.empty();
}

void premultiply(PixelBuffer& rgba)
{
    premultiplyRow(rgba.data(), rgba.size());
}

// "Pic.PNG" gives "png". A dot in a folder name does not count, so "v1.2/pic" gives an empty
// string, as does null.
std::string lowerExtension(const char* path)
{
    std::string p = path ? path : "";
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = p.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// Judges by content alone; file names play no part. Null or fewer than 3 bytes count as unknown,
// and a PNG needs its full 8-byte signature.
CCImage::EImageFormat CCImage::detectFormat(const void* data, int dataLen)
{
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || dataLen < 3) {
        return kFmtUnKnown;
    }
    if (dataLen >= 8 && std::memcmp(p, kPng, 8) == 0) {
        return kFmtPng;
    }
    if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        return kFmtJpg;
    }
    return kFmtUnKnown;
}

void CCImage::setPixels(std::vector<unsigned char> const& pixels, int width, int height, bool hasAlpha,
                        bool premultiplied)
{
    setPixels(PixelBuffer(pixels.begin(), pixels.end()), width, height, hasAlpha, premultiplied);
}

// Takes the sizes on trust: the buffer must hold width x height x 4 bytes with alpha, or x 3
// without. saveToMemory checks this again before it reads.
void CCImage::setPixels(PixelBuffer&& pixels, int width, int height, bool hasAlpha, bool premultiplied)
{
    m_data = std::move(pixels);
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerComponent = 8;
    m_bHasAlpha = hasAlpha;
    // Without alpha there is nothing to divide by, so the flag is forced off whatever the caller
    // passes.
    m_bPreMulti = hasAlpha && premultiplied;
}

void CCImage::clear()
{
    m_data.clear();
    m_nWidth = m_nHeight = m_nBitsPerComponent = 0;
    m_bHasAlpha = m_bPreMulti = false;
}

bool CCImage::initWithImageFile(const char* path, EImageFormat format)
{
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileData(path, "rb", &size);
    if (!data) {
        return false;
    }
    // The length is passed on as an int, so larger files are refused. Raw data needs dimensions
    // that this call does not have, so that format is replaced by detection from the bytes.
    bool ok = size <= static_cast<unsigned long>(INT32_MAX) &&
              initWithImageData(data, static_cast<int>(size), format == kFmtRawData ? kFmtUnKnown : format);
    delete[] data;
    return ok;
}

bool CCImage::initWithImageFileThreadSafe(const char* fullPath, EImageFormat format)
{
    return initWithImageFile(fullPath, format);
}

bool CCImage::initWithImageData(const void* data, int dataLen, EImageFormat format, int width, int height,
                                int bitsPerComponent)
{
    if (!data || dataLen <= 0) {
        return false;
    }
    if (format == kFmtRawData) {
        return initWithRawData(data, dataLen, width, height, bitsPerComponent);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Apart from raw data the format argument is not consulted: JPEG bytes passed as kFmtPng are
    // still decoded as JPEG.
    switch (detectFormat(data, dataLen)) {
    case kFmtPng: return initWithPngData(bytes, static_cast<size_t>(dataLen));
    case kFmtJpg: return initWithJpgData(bytes, static_cast<size_t>(dataLen));
    default: return false;
    }
}

bool CCImage::initWithRawData(const void* data, int dataLen, int width, int height, int bitsPerComponent,
                              bool premultipliedAlpha)
{
    if (!data || bitsPerComponent != 8 || width <= 0 || height <= 0 || width > kMaxDimension ||
        height > kMaxDimension) {
        return false;
    }
    // The input is RGBA, so 2 x 2 pixels need 16 bytes; surplus bytes are ignored. The factors are
    // widened before multiplying to avoid int overflow.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (dataLen < 0 || static_cast<size_t>(dataLen) < needed) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    setPixels(std::vector<unsigned char>(bytes, bytes + needed), width, height, true, premultipliedAlpha);
    return true;
}

bool CCImage::initWithPngData(const unsigned char* data, size_t len)
{
    // Decoding into a local keeps the current picture unchanged if the data turns out to be
    // broken.
    Decoded d;
    if (!decodePng(data, len, d)) {
        return false;
    }
    const bool alpha = d.channels == 4;
    if (alpha) {
        premultiply(d.pixels);
    }
    setPixels(std::move(d.pixels), d.width, d.height, alpha, alpha);
    return true;
}

// Hands over RGB rows, or RGBA rows already multiplied by alpha, from top to bottom. The sink's
// begin comes first with the size, and returning false there stops the decode.
bool ccDecodePngRows(const unsigned char* data, size_t length, PngRowSink& sink)
{
    if (!data || length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{data, length, 0};
    PngLayout layout;
    bool ok = false;
    try {
        // Interlaced images are turned down before the sink hears of them, because they have no
        // finished rows until the last pass.
        if (readPngLayout(png, info, &src, &layout) && layout.passes == 1 &&
            sink.begin(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.channels == 4)) {
            // Allocated here and not in readPngRows, so that it is freed even when libpng jumps
            // out of that function.
            std::vector<unsigned char> row(layout.rowBytes);
            ok = readPngRows(png, &layout, row.data(), &sink);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool CCImage::initWithJpgData(const unsigned char* data, size_t len)
{
    Decoded d;
    if (!decodeJpeg(data, len, d)) {
        return false;
    }
    setPixels(std::move(d.pixels), d.width, d.height, false, false);
    return true;
}

bool CCImage::saveToMemory(std::vector<unsigned char>& out, EImageFormat format, bool isToRGB, int jpegQuality) const
{
    out.clear();
    if (m_data.empty() || m_nWidth <= 0 || m_nHeight <= 0 || (format != kFmtPng && format != kFmtJpg)) {
        return false;
    }
    const size_t pixelCount = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    const int srcChannels = m_bHasAlpha ? 4 : 3;
    // Guards the loop below against dimensions that do not match the buffer.
    if (m_data.size() < pixelCount * static_cast<size_t>(srcChannels)) {
        return false;
    }
    Decoded img;
    img.width = m_nWidth;
    img.height = m_nHeight;
    // Alpha survives only in a PNG saved without isToRGB; JPEG cannot store it.
    img.channels = (format == kFmtPng && m_bHasAlpha && !isToRGB) ? 4 : 3;
    img.pixels.resize(pixelCount * static_cast<size_t>(img.channels));
    for (size_t i = 0; i < pixelCount; ++i) {
        const unsigned char* s = m_data.data() + i * static_cast<size_t>(srcChannels);
        unsigned char* d = img.pixels.data() + i * static_cast<size_t>(img.channels);
        if (img.channels == 4) {
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c) {
                // Files hold straight alpha.
                unsigned v = s[c];
                // Undoes the multiplication with rounding: 100 at alpha 128 gives 25564 / 128 =
                // 199, so a round trip from 200 can be off by one. The limit catches colours
                // larger than their alpha, such as 200 at alpha 100, which would give 510.
                if (m_bPreMulti) v = a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a);
                d[c] = static_cast<unsigned char>(v);
            }
            d[3] = static_cast<unsigned char>(a);
        } else {
            // When alpha is dropped the colours are written as stored, so premultiplied pixels
            // look as if laid over black.
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return format == kFmtPng ? encodePng(img, out) : encodeJpeg(img, jpegQuality, out);
}

bool CCImage::saveToFile(const char* path, bool isToRGB) const
{
    if (!path || !*path) {
        return false;
    }
    // The extension alone selects the format; anything but png, jpg or jpeg returns false before
    // the disk is touched.
    const std::string ext = lowerExtension(path);
    EImageFormat format = kFmtUnKnown;
    if (ext == "png") {
        format = kFmtPng;
    } else if (ext == "jpg" || ext == "jpeg") {
        format = kFmtJpg;
    }
    std::vector<unsigned char> bytes;
    if (format == kFmtUnKnown || !saveToMemory(bytes, format, isToRGB)) {
        return false;
    }
    std::string reason;
    // Writing through a temporary file means a failed save leaves an existing picture at this path
    // as it was.
    if (!CCFileUtils::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()), 0644, &reason)) {
        CCLog("CCImage: %s", reason.c_str());
        return false;
    }
    return true;
}

}  // namespace cocos2d
