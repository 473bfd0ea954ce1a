/*
 * Turns sound requests into players of the sound engine. Interface sounds go straight to their own
 * pool at the given volume, while map sounds are converted to layer points, dropped when outside
 * the visible area, then faded and panned by their distance from the listener. The ambience ends
 * in that same positional path: the frame update waits out the pause, gathers candidates around
 * the listener and picks one, and playing it restarts the pause. Map sounds stay silent until a
 * layer, a visible area and a volume above zero are set.
 */
#include "game/audio/gamesounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/map/building.h"
#include "game/map/coordinate.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/userprofile.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/rand.h"

namespace game {
namespace audio {

const char* const GameSounds::kUiPool = "ui";
const char* const GameSounds::kAmbientPool = "ambient";

GameSounds gameSounds;

namespace {

const char kWaterKey = 'w';
const char kGrassKey = 'g';
const int kRiverSubtype = 0;
const int kSeashoreSubtype = 1;
// The chance per frame, once the pause is over, that the ambience plays.
const float kAmbientRoll = 0.9f;
const char kChatterPrefix[] = "sfx_townies_chatter";

bool isChatter(std::string const& name)
{
    // sizeof also counts the closing zero character, hence the minus one. A name shorter than the
    // prefix simply compares unequal.
    return name.compare(0, sizeof(kChatterPrefix) - 1, kChatterPrefix) == 0;
}

// Half the side of the square scanned for ambient sounds; 5 at volume 1, larger when zoomed
// out, never more than the map needs.
int scanRadius(float volume, map::TileMap const& map)
{
    const double limit = std::max(map.getWidth(), map.getHeight());
    // The volume must be above zero here. Volume 0.5 gives 20 steps and radius 10; on a map whose
    // longer side is 8 the steps stop at 17, radius 8, which also keeps the cast within int range
    // at tiny volumes.
    const double steps = std::min(10.0 / static_cast<double>(volume), 2.0 * limit + 1.0);
    return static_cast<int>(steps) / 2;
}

}  // namespace

GameSounds::GameSounds()
    : enabled(true), listenerX(0), listenerY(0), masterVolume(0.0f), tileMapLayer(nullptr),
      visibleArea(0.0f, 0.0f, 0.0f, 0.0f), ambientTimer(0.0f), riverSounds({"sfx_environment_river"}),
      seashoreSounds({"sfx_environment_seashore"}), windSounds({"sfx_environment_forest_wind", "sfx_environment_wind"})
{
}

void GameSounds::setListenerPosition(int x, int y)
{
    listenerX = x;
    listenerY = y;
}

void GameSounds::setListenerPosition(map::Coordinate const& tile)
{
    setListenerPosition(tile.x, tile.y);
}

void GameSounds::playAt(std::string const& name, map::MapObject* object, float volume)
{
    if (!tileMapLayer || !enabled) {
        return;
    }
    int sourceX = listenerX;
    int sourceY = listenerY;
    if (object) {
        // Rounds a position between tiles to the nearer one: 3.6 becomes tile 4.
        const int tx = static_cast<int>(object->getX() + 0.5f);
        const int ty = static_cast<int>(object->getY() + 0.5f);
        map::TileMap const* map = object->getMap();
        if (!map || !map->isWithinMap(tx, ty)) {
            return;
        }
        // Integer halves: a footprint 3 wide starting at tile 10 sounds from tile 11, and so does
        // one 2 wide.
        sourceX = tx + object->getWidth() / 2;
        sourceY = ty + object->getHeight() / 2;
    }
    const cocos2d::CCPoint source = tileMapLayer->tileToNodePosition(sourceX, sourceY);
    const cocos2d::CCPoint listener = tileMapLayer->tileToNodePosition(listenerX, listenerY);
    // An empty area shows nothing (and would divide by zero below).
    if (visibleArea.size.width <= 0.0f || visibleArea.size.height <= 0.0f ||
        !cocos2d::CCRect::CCRectContainsPoint(visibleArea, source)) {
        return;
    }
    const float dx = (source.x - listener.x) / (visibleArea.size.width / 2.0f);
    const float dy = (source.y - listener.y) / (visibleArea.size.height / 2.0f);
    // Distances are in half screens. With an area 800 wide, a source 200 points to the right has
    // dx 0.5, so it plays at half volume; a corner lies beyond 1 and is clamped to silence instead
    // of going negative.
    const float attenuation = 1.0f - std::min(1.0f, std::sqrt(dx * dx + dy * dy));
    float v = volume * masterVolume * attenuation;
    if (isChatter(name)) {
        v *= UserProfile::getInstance()->getVolumeChatter();
    }
    if (zkutil::SoundEngine* engine = zkutil::SoundEngine::sharedInstance()) {
        if (zkutil::AudioPlayer* player = engine->createAudioPlayer(kAmbientPool, name)) {
            player->setPan(dx);
            player->setVolume(v);
            player->play();
        }
    }
    // The early returns skip this, so a sound out of view does not hold back the ambience. A sound
    // in view restarts the pause even when no player could be created.
    ambientTimer = 0.0f;
}

void GameSounds::playUiSound(std::string const& name, float volume)
{
    if (zkutil::SoundEngine* engine = zkutil::SoundEngine::sharedInstance()) {
        if (zkutil::AudioPlayer* player = engine->createAudioPlayer(kUiPool, name)) {
            player->setVolume(volume);
            player->play();
        }
    }
}

std::vector<GameSounds::AmbientCandidate> GameSounds::findAmbientCandidates(map::TileMap* map) const
{
    std::vector<AmbientCandidate> candidates;
    // Written as a negated comparison so that NaN is refused too; the radius below divides by this
    // volume.
    if (!map || !(masterVolume > 0.0f)) {
        return candidates;
    }
    const int r = scanRadius(masterVolume, *map);
    for (int x = listenerX - r; x <= listenerX + r; ++x) {
        for (int y = listenerY - r; y <= listenerY + r; ++y) {
            // The square can reach past the map's edge, so this test has to come before the tile
            // is fetched.
            if (!map->isAccessible(x, y)) {
                continue;
            }
            map::Tile const* tile = map->getTile(x, y);
            // The north node alone decides the tile's ground, so a tile adds at most one ground
            // bundle. Water of another subtype adds none.
            map::GridNode const* corner = tile->nodes().north;
            if (corner && corner->ground) {
                const char key = corner->ground->getKey();
                if (key == kWaterKey && corner->subtype == kRiverSubtype) {
                    candidates.push_back(AmbientCandidate{&riverSounds, nullptr});
                } else if (key == kWaterKey && corner->subtype == kSeashoreSubtype) {
                    candidates.push_back(AmbientCandidate{&seashoreSounds, nullptr});
                } else if (key == kGrassKey) {
                    candidates.push_back(AmbientCandidate{&windSounds, nullptr});
                }
            }
            if (tile->building) {
                if (AudioBundle const* bundle = tile->building->getAudioBundle()) {
                    candidates.push_back(AmbientCandidate{bundle, tile->building});
                }
            }
        }
    }
    return candidates;
}

void GameSounds::update(map::TileMap* map, float dt)
{
    ambientTimer += dt;
    if (!(ambientTimer > kAmbientPause)) {
        return;
    }
    // A frame goes on only when its draw is above 0.9, about one in ten for evenly spread draws.
    // The timer keeps running after a miss, so the next frame draws again.
    if (!(zkutil::viewRand.nextFloat() > kAmbientRoll)) {
        return;
    }
    const std::vector<AmbientCandidate> candidates = findAmbientCandidates(map);
    if (candidates.empty()) {
        return;
    }
    // Repeated entries weight the choice by area: with 6 grass tiles and one building covering 4
    // others, wind is picked 6 times in 10.
    AmbientCandidate const& chosen = zkutil::viewRand.oneOf(candidates);
    if (chosen.bundle->sounds.empty()) {
        return;
    }
    playAt(zkutil::viewRand.oneOf(chosen.bundle->sounds), chosen.object, 1.0f);
}

}  // namespace audio
}  // namespace game
