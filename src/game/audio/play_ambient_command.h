#pragma once
// The animation-script command that plays a sound at the scripted map object:
//   play_ambient:<sound> [play_ambient_chance:<0..1>] [play_ambient_volume:<0..1>]
// in any order, on one line or on consecutive lines.
#include <string>

#include "zkutil/engine/animationscript.h"

namespace game {
namespace audio {

class PlayAmbientCommand : public zkutil::AnimationScriptItem {
public:
    static const char* const kSoundKeyword;
    static const char* const kChanceKeyword;
    static const char* const kVolumeKeyword;
    // The script action's user data under this name is the map object the sound plays at.
    static const char* const kObjectUserData;

    explicit PlayAmbientCommand(zkutil::AnimationScriptSequence const* sequence);

    // Reads the command's words; a command without a sound name is refused (null).
    zkutil::AnimationScriptItem* parse(zkutil::AnimationScriptLineIterator& it,
                                       zkutil::AnimationScriptLineIterator end) override;
    // With the command's chance, plays the sound at the action's object (or the listener).
    void run(zkutil::AnimationScriptDelegateAction* action) override;

    std::string const& getSound() const { return sound; }
    float getChance() const { return chance; }
    float getVolume() const { return volume; }

private:
    std::string sound;
    float chance;
    float volume;
};

// Stores the command's three keywords in the animation-script registry.
void registerAmbientSoundCommands();

}  // namespace audio
}  // namespace game
