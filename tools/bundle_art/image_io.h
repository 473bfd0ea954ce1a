#pragma once
// Straight-alpha RGBA images and the files the art tool writes.
#include <cstdint>
#include <string>
#include <vector>

namespace bundleart {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The smallest rectangle holding every pixel with alpha > 0; an empty image keeps one
// transparent pixel at its centre so every frame has a region.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};
Rect opaqueBounds(const Image& image);
Image crop(const Image& image, const Rect& r);
void blit(Image& to, const Image& from, int x, int y);

// PNG through libpng (no time stamps: equal pixels give equal bytes); JPEG through libjpeg.
bool writePng(const std::string& path, const Image& image, std::string* error);
bool readPng(const std::string& path, Image* image, std::string* error);
bool writeJpeg(const std::string& path, const Image& image, int quality, std::string* error);

// Writes the file only when its content differs (keeps time stamps of unchanged output).
bool writeFileIfChanged(const std::string& path, const std::string& content, std::string* error);
bool makeDirectories(const std::string& path, std::string* error);

}  // namespace bundleart
