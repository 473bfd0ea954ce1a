/*
 * Trims and copies straight-alpha pixel blocks and moves them to and from disk. The image helpers
 * work on plain RGBA rows, which the PNG functions pass through with alpha while the JPEG writer
 * flattens them. The functions that touch the disk return false and put the path and a reason in
 * *error, which must not be null. They do not create parent folders, so makeDirectories has to run
 * first for a new one.
 */
#include "image_io.h"

#include <jpeglib.h>
#include <png.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bundleart {

Rect opaqueBounds(const Image& image)
{
    // The bounds start inside out, so the first visible pixel sets all four, and x1 still at -1
    // means there was none. Pixels at (3,2) and (5,2) give x = 3, y = 2, w = 3, h = 1.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y)[3] == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return Rect{image.width / 2, image.height / 2, 1, 1};
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Image crop(const Image& image, const Rect& r)
{
    // The new image starts fully transparent, and parts of r outside the source stay so.
    Image out(r.w, r.h);
    for (int y = 0; y < r.h; ++y) {
        if (r.y + y < 0 || r.y + y >= image.height) continue;
        for (int x = 0; x < r.w; ++x) {
            if (r.x + x < 0 || r.x + x >= image.width) continue;
            std::memcpy(out.at(x, y), image.at(r.x + x, r.y + y), 4);
        }
    }
    return out;
}

void blit(Image& to, const Image& from, int x, int y)
{
    for (int j = 0; j < from.height; ++j) {
        if (y + j < 0 || y + j >= to.height) continue;
        for (int i = 0; i < from.width; ++i) {
            if (x + i < 0 || x + i >= to.width) continue;
            // Pixels are replaced, alpha included, not blended; whatever falls outside the target
            // is skipped.
            std::memcpy(to.at(x + i, y + j), from.at(i, j), 4);
        }
    }
}

bool writePng(const std::string& path, const Image& image, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in the calls below by jumping back to this setjmp, which then
    // returns non-zero and lands in the cleanup. It stands last because it needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = path + ": cannot write PNG";
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fclose(f) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Image* image, std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    // libpng checks the version field, so it must be set, with the rest zeroed, before the first
    // call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        *error = path + ": " + img.message;
        return false;
    }
    // Set between the two read calls, this makes libpng convert any PNG, such as a grey or palette
    // one, to the four bytes per pixel that Image holds.
    img.format = PNG_FORMAT_RGBA;
    // Decoding goes to a local image, so the caller's stays untouched on failure.
    Image out(static_cast<int>(img.width), static_cast<int>(img.height));
    // A row stride of 0 means tightly packed rows, as in Image.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    *image = std::move(out);
    return true;
}

bool writeJpeg(const std::string& path, const Image& image, int quality, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before, and they include a quality of
    // their own, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = image.at(0, static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < image.width; ++x) {
            // Transparent parts over black.
            const int a = src[x * 4 + 3];
            // JPEG has no alpha, so the colour is scaled by it: 200 at alpha 128 becomes 200 * 128
            // / 255 = 100.
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<uint8_t>(src[x * 4 + k] * a / 255);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(f) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeFileIfChanged(const std::string& path, const std::string& content, std::string* error)
{
    {
        // The inner block closes this stream before the same path is opened for writing. A file
        // that cannot be opened counts as changed.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing before the test flushes the buffer, so the check below covers a failed open, write
    // or flush alike.
    out.close();
    if (!out) {
        *error = path + ": cannot write";
        return false;
    }
    return true;
}

bool makeDirectories(const std::string& path, std::string* error)
{
    // Makes each parent in turn: "bin/art/hd" gives "bin", "bin/art", "bin/art/hd". Starting at 1
    // keeps the leading slash of an absolute path from yielding an empty name.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // A folder that already exists is no error, so repeated calls for the same path succeed.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace bundleart
