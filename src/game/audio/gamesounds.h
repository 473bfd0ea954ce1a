#pragma once
// The game's sound facade: interface sounds, sounds placed on the map (louder near the
// listener, panned to their side, heard only when visible) and the map's background ambience.
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "game/audio/audiobundle.h"

namespace game {
namespace map {
struct Coordinate;
class MapObject;
class TileMap;
}  // namespace map

namespace audio {

// What the facade needs of the map layer: the layer point of a tile's centre at its base height.
class TileLayerPoints {
public:
    virtual ~TileLayerPoints() = default;
    virtual cocos2d::CCPoint tileToNodePosition(int x, int y) const = 0;
};

class GameSounds {
public:
    // Pools of the sound engine.
    static const char* const kUiPool;
    static const char* const kAmbientPool;
    // Seconds after a positional sound before the ambience may play the next one.
    static constexpr float kAmbientPause = 5.0f;

    GameSounds();
    GameSounds(GameSounds const&) = delete;
    GameSounds& operator=(GameSounds const&) = delete;

    // Map sounds allowed (the map scene switches them).
    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }
    // The tile at the camera's centre.
    void setListenerPosition(int x, int y);
    void setListenerPosition(map::Coordinate const& tile);
    int getListenerX() const { return listenerX; }
    int getListenerY() const { return listenerY; }
    // Factor for every map sound; the map layer passes its zoom / 1.5.
    void setVolume(float volume) { masterVolume = volume; }
    float getVolume() const { return masterVolume; }
    // Not owned; null while no map is shown, which silences map sounds.
    void setTileMapLayer(TileLayerPoints* layer) { tileMapLayer = layer; }
    TileLayerPoints* getTileMapLayer() const { return tileMapLayer; }
    // The part of the map layer on screen, in layer points.
    void setVisibleArea(cocos2d::CCRect const& area) { visibleArea = area; }
    cocos2d::CCRect const& getVisibleArea() const { return visibleArea; }
    // Seconds since the last positional sound that was in view.
    float getAmbientTimer() const { return ambientTimer; }
    // A map just shown: the ambience waits its whole pause before it plays.
    void restartAmbientPause() { ambientTimer = 0.0f; }

    // A sound at the object's footprint centre, or at the listener without an object.
    void playAt(std::string const& name, map::MapObject* object, float volume);
    // An interface sound; needs no map.
    void playUiSound(std::string const& name, float volume);
    // Once per frame while a map is shown: after a pause, now and then one ambient sound
    // of the water, shore, grass or buildings around the listener.
    void update(map::TileMap* map, float dt);

    // A bundle to choose from, and the object it belongs to (null: heard at the listener).
    struct AmbientCandidate {
        AudioBundle const* bundle;
        map::MapObject* object;
    };
    // What the ambience may play, in scan order: every accessible tile of the square around
    // the listener adds its ground's bundle (river, seashore, wind) and its building's, so a
    // building counts once per tile it covers. Nothing without a map or a positive volume.
    std::vector<AmbientCandidate> findAmbientCandidates(map::TileMap* map) const;

    AudioBundle const& getRiverSounds() const { return riverSounds; }
    AudioBundle const& getSeashoreSounds() const { return seashoreSounds; }
    AudioBundle const& getWindSounds() const { return windSounds; }

private:
    bool enabled;
    int listenerX;
    int listenerY;
    float masterVolume;
    TileLayerPoints* tileMapLayer;
    cocos2d::CCRect visibleArea;
    float ambientTimer;
    AudioBundle riverSounds;
    AudioBundle seashoreSounds;
    AudioBundle windSounds;
};

// The one facade of the program.
extern GameSounds gameSounds;

}  // namespace audio
}  // namespace game
