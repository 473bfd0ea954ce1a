// Decodes arbitrary bytes as an image (PNG or JPEG, chosen by the signature, as thumbnails
// and textures are): every input fails cleanly or gives a picture within the size limits;
// and as PNG rows streamed into a texture: every row once, in order, when it succeeds.
#include <cstddef>
#include <cstdint>

#include "../engine/src/support/png_rows.h"
#include "CCCommon.h"
#include "CCImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        cocos2d::CCLogSetSink([](std::string const&) {});
        return true;
    }();
    (void)quiet;
    if (size > 1 << 20) {
        return 0;
    }
    cocos2d::CCImage image;
    if (image.initWithImageData(data, static_cast<int>(size))) {
        if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.getWidth() > cocos2d::CCImage::kMaxDimension ||
            image.getHeight() > cocos2d::CCImage::kMaxDimension || !image.getData()) {
            __builtin_trap();
        }
    }
    struct Rows : cocos2d::PngRowSink {
        int width = 0, height = 0, next = 0;
        bool begin(int w, int h, bool) override
        {
            width = w;
            height = h;
            return w > 0 && h > 0 && w <= cocos2d::CCImage::kMaxDimension && h <= cocos2d::CCImage::kMaxDimension;
        }
        void row(int y, const unsigned char* pixels) override
        {
            if (y != next++ || !pixels) __builtin_trap();
        }
    } rows;
    if (cocos2d::ccDecodePngRows(data, size, rows) && rows.next != rows.height) {
        __builtin_trap();
    }
    return 0;
}
