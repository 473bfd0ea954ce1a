/*
 * Ties a type's registry entry to the object's lifetime: each constructor registers the object
 * under its key and the matching destructor takes it out, while types carrying the private flag
 * skip both steps.
 */
#include "game/map/groundtype.h"

namespace game {
namespace map {

GroundType::GroundType(char key_, std::string const& name_, int flags_, float speedFactor_, float costFactor_)
    : name(name_), key(key_), flags(flags_), speedFactor(speedFactor_), costFactor(costFactor_)
{
    if (!hasFlag(Ground_Private)) {
        registerInstance(key, this);
    }
}

GroundType::~GroundType()
{
    // Tests the same flag as the constructor, so a private type, which was never entered, takes
    // nothing out.
    if (!hasFlag(Ground_Private)) {
        unregisterInstance(key, this);
    }
}

StreetType::StreetType(char key_, std::string const& name_, int flags_, float speedFactor_, float costFactor_,
                       float extra1_, float extra2_)
    : name(name_),
      key(key_),
      flags(flags_),
      speedFactor(speedFactor_),
      costFactor(costFactor_),
      extra1(extra1_),
      extra2(extra2_)
{
    if (!hasFlag(Street_Private)) {
        registerInstance(key, this);
    }
}

StreetType::~StreetType()
{
    if (!hasFlag(Street_Private)) {
        unregisterInstance(key, this);
    }
}

}  // namespace map
}  // namespace game
