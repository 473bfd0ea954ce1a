// A picture whose pixels end before its size says: drawing skips it and no encoder takes it.
#pragma once

#include <vector>

#include "CCImage.h"
#include "vk/image.h"

namespace qptest {

inline vk::Image* cutShortPicture()
{
    struct CutShort : cocos2d::CCImage {
        CutShort() { setPixels(std::vector<unsigned char>(16, 90), 64, 48, true, false); }
    };
    auto* pixels = new CutShort();
    vk::Image* image = vk::Image::withImage(pixels);
    pixels->release();
    return image;
}

}  // namespace qptest
