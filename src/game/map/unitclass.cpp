/*
 * Base answers for a job's icon and costume: both names assert unless overridden, and the icon's
 * file name follows the override.
 */
#include "game/map/unitclass.h"

namespace game {
namespace map {

std::string UnitClass::getOutputIcon() const
{
    CCAssert(false, "false");
    return std::string();
}

std::string UnitClass::getOutputIconFile() const
{
    return "res_" + getOutputIcon() + ".png";
}

std::string UnitClass::getSkin() const
{
    CCAssert(false, "false");
    return std::string();
}

}  // namespace map
}  // namespace game
