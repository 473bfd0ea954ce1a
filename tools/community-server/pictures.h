#pragma once
// The seed's pictures, drawn by the server itself: town views for the gallery and the
// discussions, avatars for the demo members, game icons. Deterministic for a name.
#include <string>

#include "image_io.h"

namespace community {

// A 320 x 240 town view; the scene words choose sky, season and what stands in it ("harbour",
// "market", "winter", "night", "harvest", "castle", "mill", "forest", "bridge", ...).
bundleart::Image drawScene(const std::string& scene);
// A 64 x 64 avatar: a figure on a shield in colours taken from the name.
bundleart::Image drawAvatar(const std::string& name);
// A 57 x 57 game icon: a keep on a hill.
bundleart::Image drawIcon(const std::string& name);

}  // namespace community
