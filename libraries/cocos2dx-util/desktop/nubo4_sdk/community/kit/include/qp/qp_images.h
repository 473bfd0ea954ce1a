#pragma once
// The community's pictures (part of `QPUtils`, qp/qp_utils.h): downloaded pictures read back
// from the picture cache, images of the bundle by screen quality, crops. GL-free.
#include <string>
#include <vector>

#include "qp/qp_utils.h"
#include "vk/geometry.h"

namespace vk {
class Image;
}

namespace qp {

namespace QPUtils {

// "picData"/md5(url) decoded; autoreleased, null when the file is missing or does not decode.
vk::Image* loadImageFileFromLocal(const std::string& url);
// bundle/QPTheme/image/<phone|phonehd|pad|padhd>/file when it exists, else "".
std::string getImagePathByQuality(int quality, const std::string& file, const std::string& bundle);
// The first folder holding the file for the device and its screen, with the folder's
// scale; autoreleased, null when none does.
vk::Image* loadImageAsQualityAutoFit(const std::string& file);

// ---- Crops (autoreleased; null for null or an empty size) ----
// The centred cut with the aspect of the size, scaled so its point size is the size.
vk::Image* getImageThumb(const vk::Image* image, vk::Size size);
// The whole picture scaled to fit within the size.
vk::Image* getImageScale(const vk::Image* image, vk::Size size);

// The picture's pixels as straight RGBA rows, 4 bytes a pixel: what a completion hands to
// another thread in place of the borrowed image. False without pixels.
bool copyPixels(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height);

}  // namespace QPUtils

}  // namespace qp
