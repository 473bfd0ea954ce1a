#pragma once
// A small town drawn from the manifest's frames: ground with a lake and a hill, streets over a
// bridge and the hill, buildings, townsfolk and ambient objects, to judge the art as a player
// sees it.
#include <string>

#include "image_io.h"
#include "manifest.h"

namespace bundleart {

bool previewTown(const Manifest& m, const std::string& theme, Image* out, std::string* error);

}  // namespace bundleart
