#pragma once
// The game's fixed vocabulary: themes, seasons, ground and street types, resources and the
// names of the residents' needs and wishes. Every entry is a static object that registers
// itself while the program starts, in the order of this file; the registries list them in
// that order. Also the two pricing rules that read them.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/ambientobject.h"
#include "game/map/direction.h"
#include "game/map/groundtype.h"
#include "game/season.h"
#include "game/theme.h"
#include "kelmora/buildings/church.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/countryhome.h"
#include "kelmora/buildings/decorations.h"
#include "kelmora/buildings/fields.h"
#include "kelmora/buildings/headquarters.h"
#include "kelmora/buildings/jousting.h"
#include "kelmora/buildings/orevein.h"
#include "kelmora/buildings/residence.h"
#include "kelmora/buildings/ruin.h"
#include "kelmora/buildings/street.h"
#include "kelmora/buildings/townbuildings.h"
#include "kelmora/buildings/vineyard.h"
#include "kelmora/buildings/volatiledecoration.h"
#include "kelmora/buildings/workingbuildings.h"
#include "kelmora/units/hunting.h"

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
// The street type of that name ("dirt", "stone"); an unknown name is logged and gives dirt.
game::map::StreetType const& byName(std::string const& name);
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
extern DeerCorpse const deerCorpse;
// Not const: each is the listener of the site buildings it makes.
extern ConstructionSite constructionSite;
extern ConstructionSiteMine constructionSiteMine;
extern ConstructionSiteFisherHut constructionSiteFisherHut;
// Residences, headquarters, church, jousting site and decorations.
extern Residence const townHouse;
extern Residence01 const countryHome;
extern Church const church;
extern Headquarters const headquarters;
extern HeadquartersPlace const headquartersPlace;
extern Jousting const jousting;
}  // namespace buildings

// The decorations, one class object per look, in catalogue order.
namespace decorations {
extern DecoFountain const fountain;
extern DecoTree const tree01;
extern DecoTree const tree02;
extern DecoTree const tree03;
extern DecoFlower const flowersBx;
extern DecoFlower const flowersBy;
extern DecoFlower const flowersRx;
extern DecoFlower const flowersRy;
extern DecoFlower const flowersWx;
extern DecoFlower const flowersWy;
extern DecoStonewall const wallX;
extern DecoStonewall const wallY;
extern DecoStonewall const wallXy01;
extern DecoStonewall const wallXy02;
extern DecoStonewall const wallXy03;
extern DecoStonewall const wallXy04;
extern DecoHedge const hedgeX;
extern DecoHedge const hedgeY;
extern DecoFence const fenceX;
extern DecoFence const fenceY;
extern DecoRosegarden const rosegardenX;
extern DecoRosegarden const rosegardenY;
extern DecoFlowerbed const flowerbed01;
extern DecoFlowerbed const flowerbed02;
extern DecoFlag const flag;
extern DecoBench const bench1;
extern DecoBench const bench5;
extern DecoBench const bench3;
extern DecoBench const bench7;
extern DecoStatue const statueLarge;
extern DecoStatue const statue01;
extern DecoStatue const statue02;
extern DecoStatue const statue03;
extern DecoGrave const grave01;
extern DecoGrave const grave02;
extern DecoGrave const grave03;
extern DecoGallows const gallows;
extern DecoTorch const torch;
extern DecoPillory const pillory;
extern DecoBirdhouse const birdhouse;
}  // namespace decorations

// What a list of amounts is worth in prestige: the sum of amount times the resource's
// prestige value, rounded to the nearest whole number. Empty amounts count nothing.
int prestigeWorth(std::vector<game::eco::ResourceAmount> const& amounts);

// The coins one tile of a planned street of the type costs when the street runs along the
// direction over it: the first price on walkable ground, the second on other ground that the
// street may cross flat, nothing elsewhere. Over an existing street only an upgrade costs,
// the difference of the two types' prices of that kind.
float streetTilePrice(game::map::Tile const& tile, game::map::StreetType const& type, game::map::Direction along);

// ---- Street entries, volatile decorations and ambient objects (built after the classes above) ----

namespace buildings {
// The street types' entries in the building menu: "build_street" (dirt), "build_street_stone".
extern Street const streetDirt;
extern Street const streetStone;
// Spawned by the ambient objects of the same keys.
extern VolatileDecoration const ambientRuins00;
extern VolatileDecoration const ambientRuins01;
extern VolatileDecoration const ambientRuins02;
extern VolatileDecoration const ambientRuins03;
extern VolatileDecoration const ambientRuins04;
extern VolatileDecoration const ambientRuins05;
extern VolatileDecoration const ambientWaypoint;
extern VolatileDecoration const ambientDixi;
}  // namespace buildings

// ---- The build menu ----

// A tab of the build menu: its title text key, icon frame and button id, and the classes of
// its pages in order.
struct BuildCategory {
    std::string title;
    std::string icon;
    std::string id;
    std::vector<game::map::BuildingClass const*> classes;
};
// The build menu's tabs in order: three of buildings, then the decorations.
std::vector<BuildCategory> const& buildCategories();

namespace ambient {
const int kObjectCount = 46;
// Every ambient object in registry order; map preparation draws from them.
extern game::map::AmbientObject const objects[kObjectCount];
}  // namespace ambient

}  // namespace kelmora
