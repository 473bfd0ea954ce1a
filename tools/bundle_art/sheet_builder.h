#pragma once
// Trimming, packing and the sheet descriptions (the engine's property list and the
// simple XML frame list).
#include <string>
#include <vector>

#include "image_io.h"

namespace bundleart {

struct DrawnFrame {
    std::string name;  // with ".png"
    Image image;       // untrimmed
};

struct PlacedFrame {
    std::string name;
    Rect trim;         // the stored part inside the untrimmed image
    int x = 0, y = 0;  // where it is stored in the sheet
    int fullW = 0, fullH = 0;
};

// Trims every frame and packs them into one sheet no larger than maxSize square; each
// frame keeps a transparent border of `padding` pixels and the texel (0, 0) stays
// transparent black. False when the frames do not fit.
bool packSheet(const std::vector<DrawnFrame>& frames, int maxSize, int padding, Image* sheet,
               std::vector<PlacedFrame>* placed, std::string* error);

// The engine's sprite-sheet property list (format 2).
std::string plistFor(const std::vector<PlacedFrame>& placed, const std::string& textureFile, const Image& sheet);
// The simple XML frame list: `sprite` elements with n (without ".png"), x, y, w, h, oX, oY, oW, oH.
std::string xmlFor(const std::vector<PlacedFrame>& placed);

// A contact sheet: every frame on a grey checker with its name beneath, in manifest order.
// `fontPath` is a TrueType file; without it the names are left out.
Image contactSheet(const std::vector<DrawnFrame>& frames, const std::string& fontPath);

}  // namespace bundleart
