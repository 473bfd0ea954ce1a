#pragma once
// The generated bundle as the tests see it: the frame index of the art tool.
#include <map>
#include <set>
#include <string>

#include "image_io.h"

namespace bundletest {

// Sheet path (e.g. "images/hud/hud") -> its frame names, from the tool's index.
const std::map<std::string, std::set<std::string>>& framesBySheet();
// Every frame name of the index.
const std::set<std::string>& allFrames();
bool hasFile(const std::string& bundlePath);
// A frame of a sheet of the bundle (e.g. "images/buildings/buildings", "-hd" for scale 2)
// as stored: the trimmed part that holds its pixels. False with a reason.
bool readFrame(const std::string& sheet, const std::string& frame, bundleart::Image* out, std::string* error);

}  // namespace bundletest
