#pragma once
// Sound names that belong to a map object.
#include <string>
#include <utility>
#include <vector>

namespace game {
namespace audio {

class AudioBundle {
public:
    AudioBundle() = default;
    explicit AudioBundle(std::vector<std::string> sounds_) : sounds(std::move(sounds_)) {}

    // Ambient sounds, one of which plays near the object from time to time.
    std::vector<std::string> sounds;
};

}  // namespace audio
}  // namespace game
