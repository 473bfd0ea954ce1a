// The looks the content's classes ask the presentation for (see looks.h).
#include "kelmora/buildings/looks.h"

#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/buildings/countryhome.h"
#include "kelmora/buildings/headquarters.h"
#include "kelmora/buildings/jousting.h"
#include "kelmora/buildings/orevein.h"
#include "kelmora/buildings/ruin.h"
#include "kelmora/buildings/townbuildings.h"
#include "kelmora/buildings/vineyard.h"

using game::drawables::IDrawable;
using game::map::Building;

namespace kelmora {

// Expands to a complete member function, so its uses take no semicolon. Each class named must
// declare the createDrawable override in a header included above. When no maker is registered,
// lookOr calls the BuildingClass version by qualified name, which bypasses this override and so
// cannot recurse.
#define KELMORA_LOOK(Class, look)                       \
    IDrawable* Class::createDrawable(Building* b) const \
    {                                                   \
        return lookOr(look, *this, b);                  \
    }

// Look names are free of class names: both decoration classes share one look. A class that defines
// createDrawable elsewhere, as OreVein does, must not be listed, or it would have two definitions.
KELMORA_LOOK(DecoBuildingClass, "decoration")
KELMORA_LOOK(DecoFameBuildingClass, "decoration")
KELMORA_LOOK(Headquarters, "headquarters")
KELMORA_LOOK(HeadquartersPlace, "headquarters_place")
KELMORA_LOOK(Jousting, "jousting")
KELMORA_LOOK(Ruin, "ruin")
KELMORA_LOOK(RuinMine, "ruin_mine")
KELMORA_LOOK(Vinefield, "vinefield")
KELMORA_LOOK(Vineyard, "vineyard")
KELMORA_LOOK(Sawmill, "sawmill")
KELMORA_LOOK(Sheepwalk, "sheepwalk")
KELMORA_LOOK(Tailor, "tailor")
KELMORA_LOOK(Tavern, "tavern")
KELMORA_LOOK(Warehouse, "warehouse")
KELMORA_LOOK(Weaver, "weaver")
KELMORA_LOOK(Well, "well")
KELMORA_LOOK(Windmill, "windmill")
KELMORA_LOOK(Residence01, "country_home")

#undef KELMORA_LOOK

}  // namespace kelmora
