// PNG output of captured frames (libpng).
#include <png.h>

#include <cstdio>
#include <string>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCHeadlessGL.h"

namespace cocos2d {

namespace {

// libpng delivers its output in pieces; the io pointer is the string handed to png_set_write_fn().
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

bool encode(std::string& out, int width, int height, const unsigned char* rgba)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below jumps back to this point with a non-zero value. The jump
    // skips destructors, so do not create local objects that own memory after this line.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are tightly packed with the top one first: at width 480, row 2 starts at byte 3840.
        // Widening y before the multiplication keeps the offset of a large image from overflowing
        // int.
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool ccWritePNG(const std::string& path, int width, int height, const unsigned char* rgba)
{
    if (path.empty() || width <= 0 || height <= 0 || !rgba) return false;
    // After a failed encode() this may hold part of an image, so it is written out only on
    // success.
    std::string bytes;
    std::string reason;
    if (!encode(bytes, width, height, rgba)) {
        CCLog("cannot encode %s", path.c_str());
        return false;
    }
    // Replaces the file only once it is complete, so a failed write keeps the old one.
    if (!CCFileUtils::writeFileAtomically(path, bytes, 0644, &reason)) {
        CCLog("%s", reason.c_str());
        return false;
    }
    return true;
}

}  // namespace cocos2d
