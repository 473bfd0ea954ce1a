#pragma once
// The generated bundle as the tests see it: the frame index of the art tool.
#include <map>
#include <set>
#include <string>

namespace bundletest {

// Sheet path (e.g. "images/hud/hud") -> its frame names, from the tool's index.
const std::map<std::string, std::set<std::string>>& framesBySheet();
// Every frame name of the index.
const std::set<std::string>& allFrames();
bool hasFile(const std::string& bundlePath);

}  // namespace bundletest
