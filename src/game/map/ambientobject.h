#pragma once
// Kinds of small objects lying on map tiles without being buildings (rocks, bushes).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/type_registry.h"

namespace game {
class Theme;

namespace map {

class BuildingClass;
class GroundType;
class TileMap;

class AmbientObject : public TypeRegistry<std::string, AmbientObject> {
public:
    // A theme's own frame replaces `frameName` in that theme. A spawned class must fit into
    // the footprint.
    typedef std::vector<std::pair<Theme const*, std::string>> ThemedFrames;
    AmbientObject(std::string const& id, int width, int height, float weight, GroundType const* ground, int subtypeMask,
                  BuildingClass const* spawnsBuilding, std::string const& frameName,
                  ThemedFrames const& themedFrames = ThemedFrames());
    virtual ~AmbientObject();

    AmbientObject(AmbientObject const&) = delete;
    AmbientObject& operator=(AmbientObject const&) = delete;

    std::string const& getId() const { return id; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    float getWeight() const { return weight; }
    GroundType const* getRequiredGround() const { return ground; }
    int getSubtypeMask() const { return subtypeMask; }
    BuildingClass const* getSpawnsBuilding() const { return spawnsBuilding; }
    // The frame for the theme, else the default one.
    std::string const& getFrameName(Theme const* theme) const;

    // Flat and in the play area, one column and row beyond the footprint included, and on
    // the required ground with an allowed subtype.
    bool canBePlacedAt(TileMap const* map, int x, int y) const;

private:
    std::string id;
    int width;
    int height;
    float weight;
    GroundType const* ground;
    int subtypeMask;
    BuildingClass const* spawnsBuilding;
    std::string frameName;
    std::map<Theme const*, std::string> themedFrames;
};

}  // namespace map
}  // namespace game
