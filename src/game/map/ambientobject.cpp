/*
 * Describes a kind of ambient object and decides where one fits on the map. Each instance
 * registers itself under its id on construction and unregisters on destruction, so it can be
 * looked up while it lives. Placement tests the terrain first and then, if a ground type is
 * required, the ground at the same points.
 */
#include "game/map/ambientobject.h"

#include "CCPlatformMacros.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

AmbientObject::AmbientObject(std::string const& id_, int width_, int height_, float weight_, GroundType const* ground_,
                             int subtypeMask_, BuildingClass const* spawnsBuilding_, std::string const& frameName_,
                             ThemedFrames const& themedFrames_)
    : id(id_), width(width_), height(height_), weight(weight_), ground(ground_), subtypeMask(subtypeMask_),
      spawnsBuilding(spawnsBuilding_), frameName(frameName_)
{
    // The building must fit within the object's footprint.
    if (spawnsBuilding) {
        CCAssert(spawnsBuilding->getWidth() <= width, "spawns_building->getWidth() <= width");
        CCAssert(spawnsBuilding->getHeight() <= height, "spawns_building->getHeight() <= height");
    }
    for (auto const& themed : themedFrames_) {
        CCAssert(themed.first, "theme");
        CCAssert(!themed.second.empty(), "frame_name");
        if (themed.first && !themed.second.empty()) {
            themedFrames[themed.first] = themed.second;
        }
    }
    registerInstance(id, this);
}

AmbientObject::~AmbientObject()
{
    unregisterInstance(id, this);
}

std::string const& AmbientObject::getFrameName(Theme const* theme) const
{
    // Themes without a frame of their own fall back to the common one.
    std::map<Theme const*, std::string>::const_iterator it = themedFrames.find(theme);
    return it == themedFrames.end() ? frameName : it->second;
}

bool AmbientObject::canBePlacedAt(TileMap const* map, int x, int y) const
{
    const int w = map->getWidth();
    const int h = map->getHeight();
    // The far edge counts too: on a map 10 wide, an object of width 1 fits at x = 8 but not at 9.
    if (x + width >= w || y + height >= h) {
        return false;
    }
    // Both loops include the end, so a 2 by 1 object tests 3 by 2 points.
    for (int i = 0; i <= width; ++i) {
        for (int j = 0; j <= height; ++j) {
            if (!map->isAccessible(x + i, y + j) || !map->getTile(x + i, y + j)->isFlat()) {
                return false;
            }
        }
    }
    if (!ground) {
        return true;
    }
    TileGrid const* grid = map->getConstGrid();
    for (int i = 0; i <= width; ++i) {
        for (int j = 0; j <= height; ++j) {
            GridNode const* node = grid->getNode(x + i, y + j);
            CCAssert(node, "node");
            if (!node || !node->ground || node->ground->getKey() != ground->getKey()) {
                // One unsuitable point rejects the whole place. For the mask below, 5 has bits 0
                // and 2 set and so allows subtypes 0 and 2.
                return false;
            }
            // 255 allows every subtype; other masks name subtypes by bit.
            const bool allowed = subtypeMask == 255 ||
                                 (node->subtype >= 0 && node->subtype < 31 && (subtypeMask & (1 << node->subtype)));
            if (!allowed) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace map
}  // namespace game
