// The placement modes the building tab starts. Placeholders until the markers exist: each
// only logs.
#include "CCCommon.h"
#include "game/scenes/mapscene/hudlayer.h"

namespace game {
namespace scenes {
namespace mapscene {

void HudLayer::beginBuildingPlacement(map::BuildingClass const*, std::string const& objectTypeId,
                                      std::vector<eco::ResourceAmount> const&, bool instant)
{
    cocos2d::CCLog("HudLayer: building placement (%s, instant %d) not available", objectTypeId.c_str(), instant ? 1 : 0);
}

void HudLayer::beginStreetConstruction() { cocos2d::CCLog("HudLayer: street construction not available"); }

void HudLayer::beginCornfieldPlacement(std::vector<eco::ResourceAmount> const&)
{
    cocos2d::CCLog("HudLayer: corn field placement not available");
}

void HudLayer::beginVinefieldPlacement(std::vector<eco::ResourceAmount> const&)
{
    cocos2d::CCLog("HudLayer: vine field placement not available");
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
