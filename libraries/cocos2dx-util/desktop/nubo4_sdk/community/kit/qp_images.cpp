/*
 * Finds the theme's pictures, reads downloaded ones from the cache folder, and crops or fits
 * decoded ones to a size. The theme lookup walks a fixed order of quality folders for the device
 * and gives the picture a scale, its pixels per point. Crop and fit work on straight-alpha RGBA
 * from rgbaOf and never resample: they hand back original pixels with a scale that makes them fill
 * or fit the size. Failures come back as null, false or an empty path.
 */
#include "qp/qp_images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "CCImage.h"
#include "platform/platform.h"
#include "qp/qp_utils.h"
#include "vk/image.h"

namespace qp {

namespace {

bool isFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Straight-alpha RGBA rows of a decoded image; false for a frame or an empty image.
bool rgbaOf(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height)
{
    const cocos2d::CCImage* pixels = image ? image->pixels() : nullptr;
    if (!pixels || !pixels->getData() || pixels->getWidth() <= 0 || pixels->getHeight() <= 0) {
        return false;
    }
    *width = pixels->getWidth();
    *height = pixels->getHeight();
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    const unsigned char* data = pixels->getData();
    rgba->resize(count * 4);
    const bool alpha = pixels->hasAlpha();
    const bool premultiplied = alpha && pixels->isPremultipliedAlpha();
    for (size_t i = 0; i < count; ++i) {
        unsigned char* out = &(*rgba)[i * 4];
        if (alpha) {
            const unsigned char* in = data + i * 4;
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c) {
                // Undoes premultiplication: a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127.
                // The cap at 255 catches a colour larger than its alpha, and alpha 0 is left alone
                // as it can't divide.
                out[c] = premultiplied && a > 0 && a < 255
                             ? static_cast<unsigned char>(std::min(255u, in[c] * 255u / a))
                             : in[c];
            }
            out[3] = static_cast<unsigned char>(a);
        } else {
            // Without alpha the source has three bytes per pixel, so its stride differs from the
            // output's.
            const unsigned char* in = data + i * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return true;
}

vk::Image* cut(const std::vector<unsigned char>& rgba, int width, int x, int y, int w, int h, float scale)
{
    // The rectangle must lie inside the picture and hold at least one pixel; getImageThumb clamps
    // it so.
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int row = 0; row < h; ++row) {
        const unsigned char* from = &rgba[(static_cast<size_t>(y + row) * width + x) * 4];
        std::copy(from, from + static_cast<size_t>(w) * 4, &out[static_cast<size_t>(row) * w * 4]);
    }
    vk::Image* image = vk::Image::withPixels(out, w, h, scale);
    return image;
}

}  // namespace

vk::Image* QPUtils::loadImageFileFromLocal(const std::string& url)
{
    std::string bytes;
    // The same folder and md5 name that QPImagePool reads by, so both find the same cached file.
    if (url.empty() || !readFile(cacheFolderPath(kPicDataFolder) + "/" + md5(url), &bytes)) {
        return nullptr;
    }
    return vk::Image::withData(bytes.data(), bytes.size());
}

std::string QPUtils::getImagePathByQuality(int quality, const std::string& file, const std::string& bundle)
{
    static const char* const folders[] = {"phone", "phonehd", "pad", "padhd"};
    const char* folder = quality >= 1 && quality <= 3 ? folders[quality] : folders[0];
    if (bundle.empty() || !isSafeFileName(file)) {
        return "";
    }
    const std::string path = bundle + "/QPTheme/image/" + folder + "/" + file;
    return isFile(path) ? path : "";
}

vk::Image* QPUtils::loadImageAsQualityAutoFit(const std::string& file)
{
    struct Try {
        int quality;
        float scale;
    };
    platform::IDeviceInfo& device = platform::device();
    // Only exactly 2 counts as double; a screen scale of 3 takes the single-resolution rows.
    const bool doubleScreen = device.screenScale() == 2.0f;
    const bool tablet = device.idiom() == platform::DeviceIdiomTablet;
    // phone 0, phonehd 1, pad 2, padhd 3.
    static const Try orders[4][3] = {
        {{0, 1}, {1, 2}, {2, 2}},  // phone
        {{1, 2}, {0, 1}, {2, 2}},  // phone, double resolution
        {{2, 1}, {1, 1}, {3, 2}},  // tablet
        {{3, 2}, {2, 1}, {1, 1}},  // tablet, double resolution
    };
    // A double-resolution phone gets row 1: phonehd at scale 2, then phone at 1, then pad at 2.
    const Try* order = orders[(tablet ? 2 : 0) + (doubleScreen ? 1 : 0)];
    const std::string bundle = getBundle();
    for (int i = 0; i < 3; ++i) {
        const std::string path = getImagePathByQuality(order[i].quality, file, bundle);
        std::string bytes;
        if (!path.empty() && readFile(path, &bytes)) {
            vk::Image* image = vk::Image::withData(bytes.data(), bytes.size(), order[i].scale);
            if (image) image->setName(file);
            // The first file that can be read ends the search, even if it doesn't decode; then
            // null goes back without a missing-image note.
            return image;
        }
    }
    noteMissingImage(file);
    return nullptr;
}

// ---- Crops ----

vk::Image* QPUtils::getImageThumb(const vk::Image* image, vk::Size size)
{
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    // The negated tests also refuse a NaN side.
    if (!(size.width > 0) || !(size.height > 0) || !rgbaOf(image, &rgba, &width, &height)) {
        return nullptr;
    }
    const double rx = width / static_cast<double>(size.width);
    const double ry = height / static_cast<double>(size.height);
    double x = 0, y = 0, w = width, h = height, scale = 1;
    // Keeps the centre at the size's proportions: 300x200 pixels for 100x100 gives ratios 3 and 2,
    // so w is 200, x is 50 and the scale 2.
    if (rx >= ry) {
        w = size.width * ry;
        x = (width - w) / 2;
        scale = ry;
    } else {
        h = size.height * rx;
        y = (height - h) / 2;
        scale = rx;
    }
    // Rounding could leave nothing of a thin crop: 100x10 pixels for 1x100 gives w = 0.1, which
    // the clamp raises to 1.
    const int cutX = std::clamp(static_cast<int>(std::lround(x)), 0, width - 1);
    const int cutY = std::clamp(static_cast<int>(std::lround(y)), 0, height - 1);
    const int cutW = std::clamp(static_cast<int>(std::lround(w)), 1, width - cutX);
    const int cutH = std::clamp(static_cast<int>(std::lround(h)), 1, height - cutY);
    return cut(rgba, width, cutX, cutY, cutW, cutH, static_cast<float>(scale));
}

bool QPUtils::copyPixels(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height)
{
    return rgba && width && height && rgbaOf(image, rgba, width, height);
}

vk::Image* QPUtils::getImageScale(const vk::Image* image, vk::Size size)
{
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    if (!(size.width > 0) || !(size.height > 0) || !rgbaOf(image, &rgba, &width, &height)) {
        return nullptr;
    }
    // The larger ratio, so that both sides fit.
    const double scale = std::max(width / static_cast<double>(size.width), height / static_cast<double>(size.height));
    // 400x200 pixels for 100x100 gives ratios 4 and 2; scale 4 shows the uncut picture as 100x50.
    return vk::Image::withPixels(rgba, width, height, static_cast<float>(scale));
}

}  // namespace qp
