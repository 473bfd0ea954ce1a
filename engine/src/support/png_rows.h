#pragma once
// PNG decoding a row at a time, for textures made straight from a file.
#include <cstddef>

namespace cocos2d {

// Gets the rows of a PNG as CCImage::initWithPngData keeps them (8 bits a component, RGB or
// premultiplied RGBA).
struct PngRowSink {
    virtual ~PngRowSink() = default;
    // Once, before the rows; false stops the decoding.
    virtual bool begin(int width, int height, bool hasAlpha) = 0;
    // Each row from the top.
    virtual void row(int y, const unsigned char* pixels) = 0;
};

// Decodes PNG bytes into the sink without holding the whole image. False for bytes that are
// no PNG, damaged or interlaced, or when begin refused.
bool ccDecodePngRows(const unsigned char* data, size_t length, PngRowSink& sink);

}  // namespace cocos2d
