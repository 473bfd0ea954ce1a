// PNG output of captured frames (libpng).
#include <png.h>

#include <cstdio>
#include <string>

#include "CCCommon.h"
#include "CCHeadlessGL.h"

namespace cocos2d {

namespace {

bool writeTo(FILE* file, int width, int height, const unsigned char* rgba)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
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
    // Written beside the target and renamed, so a failed write keeps the old file.
    const std::string temp = path + ".part";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        CCLog("cannot write %s", path.c_str());
        return false;
    }
    bool ok = writeTo(file, width, height, rgba);
    ok = (std::fclose(file) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        CCLog("cannot write %s", path.c_str());
    }
    return ok;
}

}  // namespace cocos2d
