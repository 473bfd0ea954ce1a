#pragma once
// The short effects of the map: floating values with an icon (produced amounts, satisfied
// wishes), and the clouds of a finished, a torn-down and a repaired building. Every effect node
// is autoreleased, owned by the scene graph and removes itself at its end.
#include <string>

#include "CCGeometry.h"

namespace cocos2d {
class CCNode;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace eco {
class Satisfaction;
struct ResourceAmount;
}  // namespace eco
namespace map {
class Building;
class MapObject;
}  // namespace map

namespace drawables {

// Atlas fonts of the floating values ('<' is the plus glyph, '=' the minus glyph).
extern const char* const kFontPositive;  // "images/font_02.png"
extern const char* const kFontNegative;  // "images/font_04.png"

// An icon (may be empty), a sign and the digits of the whole part of the value that pop up,
// rise and fade; gone after 1.8 x duration. Added to parent when one is given.
cocos2d::CCNode* createValueEffect(std::string const& iconFrame, float value, std::string const& font,
                                   cocos2d::CCNode* parent, cocos2d::CCPoint const& position, float anchorX,
                                   float duration);
cocos2d::CCNode* createResourceIcon(eco::ResourceAmount const& amount, std::string const& font, cocos2d::CCNode* parent,
                                    cocos2d::CCPoint const& position, float anchorX);
// Queued as a volatile icon of the building's drawable.
cocos2d::CCNode* showResourceAmount(eco::ResourceAmount const& amount, std::string const& font, map::Building* building,
                                    float duration);
// The wish icon and value, queued as a volatile icon of the object's drawable.
cocos2d::CCNode* showWishEffect(eco::Satisfaction* satisfaction, float value, std::string const& font,
                                map::MapObject* object, float duration);

// Clouds above the footprint; null when not played.
cocos2d::CCNode* playBuildingFinishedEffect(map::Building* building);
cocos2d::CCNode* playDestructionEffect(map::Building* building);
cocos2d::CCNode* playRepairEffect(map::Building* building);

}  // namespace drawables
}  // namespace game
