#pragma once
// The game's fixed vocabulary: themes, seasons, ground and street types, resources and the
// names of the residents' needs and wishes. Every entry is a static object that registers
// itself while the program starts, in the order of this file; the registries list them in
// that order. Also the two pricing rules that read them.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/direction.h"
#include "game/map/groundtype.h"
#include "game/season.h"
#include "game/theme.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/fields.h"
#include "kelmora/buildings/orevein.h"
#include "kelmora/buildings/ruin.h"
#include "kelmora/buildings/townbuildings.h"
#include "kelmora/buildings/vineyard.h"
#include "kelmora/buildings/workingbuildings.h"

namespace game {
namespace map {
struct Tile;
}
}  // namespace game

namespace kelmora {

// A theme with its icon frame.
class CatalogueTheme : public game::Theme {
public:
    CatalogueTheme(std::string const& id, std::string const& icon);
};

// A season with every field given at construction.
class CatalogueSeason : public game::Season {
public:
    CatalogueSeason(std::string const& id, std::string const& icon, game::Season const* previous,
                    game::Season const* next, game::Theme const* theme, float duration, float clockAngle);
};

namespace themes {
extern CatalogueTheme const summer;
extern CatalogueTheme const winter;
}  // namespace themes

namespace seasons {
extern CatalogueSeason const summer;
extern CatalogueSeason const autumn;
extern CatalogueSeason const winter;
extern CatalogueSeason const spring;
}  // namespace seasons

namespace grounds {
extern game::map::GroundType const grass;
extern game::map::GroundType const earth;
extern game::map::GroundType const water;
extern game::map::GroundType const canyon;
extern game::map::GroundType const rock;
}  // namespace grounds

// Street types; the first extra value is the price per tile on walkable ground, the second
// on other ground a street may cross.
namespace streets {
extern game::map::StreetType const dirt;
extern game::map::StreetType const stone;
}  // namespace streets

namespace resources {
extern game::eco::Resource const none;
extern game::eco::Resource const prestige;
extern game::eco::Resource const coins;
extern game::eco::Resource const gold;
extern game::eco::Resource const wood;
extern game::eco::Resource const planks;
extern game::eco::Resource const stone;
extern game::eco::Resource const iron;
extern game::eco::Resource const tools;
extern game::eco::Resource const fabric;
extern game::eco::Resource const ore;
extern game::eco::Resource const coal;
extern game::eco::Resource const nuggets;
extern game::eco::Resource const water;
extern game::eco::Resource const corn;
extern game::eco::Resource const flour;
extern game::eco::Resource const bread;
extern game::eco::Resource const fish;
extern game::eco::Resource const wool;
extern game::eco::Resource const grapes;
extern game::eco::Resource const juice;
extern game::eco::Resource const cloths;
extern game::eco::Resource const jewelry;
extern game::eco::Resource const meat;
}  // namespace resources

// Names under which the economy records the residents' satisfaction. The game set-up makes
// the first two needs and the other eight wishes.
namespace needs {
extern std::string const food;
extern std::string const water;
extern std::string const decay;
extern std::string const deco;
extern std::string const market;
extern std::string const tavern;
extern std::string const entertainment;
extern std::string const religion;
extern std::string const cloths;
extern std::string const jewelry;
}  // namespace needs

// The building classes, built after the entries above in this order.
namespace buildings {
extern Forest const forest1x1;
extern Forest const forest2x2;
extern Cornfield const cornfield;
extern Vinefield const vinefield;
extern OreVein const nuggetsVein;
extern OreVein const oreVein;
extern Farm const farm;
extern Warehouse const warehouse;
extern Lumberjack const lumberjack;
extern HuntersHome const huntersHome;
extern Windmill const windmill;
extern Sawmill const sawmill;
extern Bakery const bakery;
extern Sheepwalk const sheepwalk;
extern Mine const mine;
extern Tavern const tavern;
extern Well const well;
extern Marketplace const marketplace;
extern Blacksmith const blacksmith;
extern Tailor const tailor;
extern Vineyard const vineyard;
extern Mint const mint;
extern Collector const collector;
extern Carpenter const carpenter;
extern Weaver const weaver;
extern Coaler const coaler;
extern Goldsmith const goldsmith;
extern FisherHut const fisherHut;
extern Ruin const ruins;
extern RuinMine const ruinMine;
// Not const: each is the listener of the site buildings it makes.
extern ConstructionSite constructionSite;
extern ConstructionSiteMine constructionSiteMine;
extern ConstructionSiteFisherHut constructionSiteFisherHut;
}  // namespace buildings

// What a list of amounts is worth in prestige: the sum of amount times the resource's
// prestige value, rounded to the nearest whole number. Empty amounts count nothing.
int prestigeWorth(std::vector<game::eco::ResourceAmount> const& amounts);

// The coins one tile of a planned street of the type costs when the street runs along the
// direction over it: the first price on walkable ground, the second on other ground that the
// street may cross flat, nothing elsewhere. Over an existing street only an upgrade costs,
// the difference of the two types' prices of that kind.
float streetTilePrice(game::map::Tile const& tile, game::map::StreetType const& type, game::map::Direction along);

}  // namespace kelmora
