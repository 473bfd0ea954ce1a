#pragma once
// Pictures the capture tests serve as downloaded ones, as PNG bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vk/image.h"

namespace qptest {

inline std::string pngOf(const std::vector<unsigned char>& rgba, int w, int h)
{
    std::vector<unsigned char> png;
    EXPECT_TRUE(vk::Image::withPixels(rgba, w, h)->encodePNG(png));
    return std::string(png.begin(), png.end());
}

// A town view of w x h: blue sky over green grass (half each) with a red keep at the rectangle.
inline std::string townPicture(int w, int h, int keepX, int keepY, int keepW, int keepH)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool keep = x >= keepX && x < keepX + keepW && y >= keepY && y < keepY + keepH;
            const bool sky = y < h / 2;
            p[0] = keep ? 200 : sky ? 90 : 60;
            p[1] = keep ? 40 : sky ? 150 : 140;
            p[2] = keep ? 40 : sky ? 220 : 60;
            p[3] = 255;
        }
    }
    return pngOf(rgba, w, h);
}

// A 28 x 28 orange head.
inline std::string headPicture()
{
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 28 * 28; ++i) rgba.insert(rgba.end(), {230, 170, 40, 255});
    return pngOf(rgba, 28, 28);
}

}  // namespace qptest
