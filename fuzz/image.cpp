// Decodes arbitrary bytes as an image (PNG or JPEG, chosen by the signature, as thumbnails
// and textures are): every input fails cleanly or gives a picture within the size limits.
#include <cstddef>
#include <cstdint>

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
    return 0;
}
