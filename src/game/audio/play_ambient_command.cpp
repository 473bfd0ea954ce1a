/*
 * Reads an ambient-sound command from the lines of an animation script and plays it when the
 * script runs the item. All three keywords are registered with the same factory, so a command may
 * begin with any of them. Parsing gathers name, chance and volume until a foreign word or line
 * appears; running draws against the chance and hands the stored values to the global sound
 * facade, which applies visibility and distance.
 */
#include "game/audio/play_ambient_command.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "CCCommon.h"
#include "game/audio/gamesounds.h"
#include "game/map/mapobject.h"
#include "zkutil/rand.h"

namespace game {
namespace audio {

// The colon belongs to the keyword: it keeps "play_ambient_chance:" from matching this shorter
// one, so the order of the tests in parse does not matter.
const char* const PlayAmbientCommand::kSoundKeyword = "play_ambient:";
const char* const PlayAmbientCommand::kChanceKeyword = "play_ambient_chance:";
const char* const PlayAmbientCommand::kVolumeKeyword = "play_ambient_volume:";
const char* const PlayAmbientCommand::kObjectUserData = "object";

namespace {

bool startsWith(std::string const& word, const char* keyword)
{
    return word.compare(0, std::char_traits<char>::length(keyword), keyword) == 0;
}

std::string afterKeyword(std::string const& word, const char* keyword)
{
    return word.substr(std::char_traits<char>::length(keyword));
}

bool isOwnWord(std::string const& word)
{
    return startsWith(word, PlayAmbientCommand::kSoundKeyword) ||
           startsWith(word, PlayAmbientCommand::kChanceKeyword) || startsWith(word, PlayAmbientCommand::kVolumeKeyword);
}

// The value after a keyword: the rest of the word, or the next word when the rest is empty.
std::string valueOf(std::string const& word, const char* keyword, std::istringstream& words)
{
    std::string value = afterKeyword(word, keyword);
    if (value.empty()) {
        // Remembers the place before looking ahead. "play_ambient: river" yields "river", but in
        // "play_ambient: play_ambient_chance:0.5" the second word is a keyword and must be left
        // for the caller's loop.
        std::streampos at = words.tellg();
        std::string next;
        if (words >> next && !isOwnWord(next)) {
            return next;
        }
        // Looking ahead at the end of the line leaves the stream failed, and a failed stream
        // cannot be repositioned, so the flags are cleared first.
        words.clear();
        words.seekg(at);
    }
    return value;
}

// A number in [0, 1]; an unreadable one leaves the value as it was.
void readFraction(std::string const& text, float& value)
{
    std::istringstream in(text);
    // Keeps the dot as decimal point whatever locale the program runs in.
    in.imbue(std::locale::classic());
    float number = 0.0f;
    if (in >> number) {
        value = std::min(1.0f, std::max(0.0f, number));
    }
}

}  // namespace

PlayAmbientCommand::PlayAmbientCommand(zkutil::AnimationScriptSequence const* sequence)
    : zkutil::AnimationScriptItem(sequence), chance(1.0f), volume(1.0f)
{
}

zkutil::AnimationScriptItem* PlayAmbientCommand::parse(zkutil::AnimationScriptLineIterator& it,
                                                       zkutil::AnimationScriptLineIterator end)
{
    bool ended = false;
    while (!ended && it != end) {
        std::istringstream words(*it);
        std::string word;
        if (!(words >> word) || !isOwnWord(word)) {
            // Leaves the iterator on this line, so the caller can read it as the next command.
            break;  // another command's line
        }
        do {
            if (startsWith(word, kChanceKeyword)) {
                readFraction(valueOf(word, kChanceKeyword, words), chance);
            } else if (startsWith(word, kVolumeKeyword)) {
                readFraction(valueOf(word, kVolumeKeyword, words), volume);
            } else if (startsWith(word, kSoundKeyword)) {
                // A keyword given twice overwrites the earlier value, so the last one counts.
                sound = valueOf(word, kSoundKeyword, words);
            } else {
                ended = true;  // the rest of the line is not ours
            }
        } while (!ended && words >> word);
        ++it;
    }
    if (sound.empty()) {
        zkutil::AnimationScript const* script = m_sequence ? m_sequence->getScript() : nullptr;
        cocos2d::CCLog("animation script %s: \"%s\" without a sound name is left out",
                       script ? script->getName().c_str() : "?", kSoundKeyword);
        return nullptr;
    }
    return this;
}

void PlayAmbientCommand::run(zkutil::AnimationScriptDelegateAction* action)
{
    // The default chance of 1 lets every draw up to 1 through.
    if (zkutil::viewRand.nextFloat() > chance) {
        return;
    }
    // The cast is unchecked: whatever is stored under this name must really be a map object.
    // Without an action the object is null and the sound is heard at the listener.
    map::MapObject* object = action ? static_cast<map::MapObject*>(action->getUserData(kObjectUserData)) : nullptr;
    gameSounds.playAt(sound, object, volume);
}

void registerAmbientSoundCommands()
{
    zkutil::AnimationScriptRegistry::Factory factory =
        &zkutil::AnimationScriptRegistry::genericScriptItemFactory<PlayAmbientCommand>;
    zkutil::AnimationScriptRegistry::registerCommand(PlayAmbientCommand::kSoundKeyword, factory);
    zkutil::AnimationScriptRegistry::registerCommand(PlayAmbientCommand::kChanceKeyword, factory);
    zkutil::AnimationScriptRegistry::registerCommand(PlayAmbientCommand::kVolumeKeyword, factory);
}

}  // namespace audio
}  // namespace game
