/*
 * Creates the game's content as global objects while the program starts: themes, seasons, grounds,
 * streets, wares, needs, building classes and ambient objects. Globals in one source file are
 * constructed from top to bottom, and the code depends on that: the building constructors take the
 * wares defined above them, and the ambient objects refer to the decorations and themes. Moving a
 * block upwards can therefore hand out objects that are not yet constructed. The functions in
 * between work on these objects at run time: they look up street types, value goods, price street
 * tiles and list what the player can build.
 */
#include "kelmora/catalogue.h"

#include <cmath>

#include "CCCommon.h"
#include "game/map/tile.h"

// Referenced by the link options of the content library, so that the linker keeps this file
// and its self-registering objects.
extern "C" {
// This declaration is needed although the definition follows: a const at namespace scope is
// otherwise private to its source file, even inside an extern "C" block, and the linker would find
// no such symbol.
extern const int kelmora_catalogue_anchor;
// Only the symbol matters to the linker, not the number stored in it.
const int kelmora_catalogue_anchor = 1;
}

namespace kelmora {

CatalogueTheme::CatalogueTheme(std::string const& id, std::string const& icon) : game::Theme(id)
{
    setIcon(icon);
}

// The neighbours may be seasons that are not constructed yet, since the four refer to each other
// in a ring. Their addresses are valid at this point, but nothing that runs during construction
// may read through them.
CatalogueSeason::CatalogueSeason(std::string const& id, std::string const& icon, game::Season const* previous,
                                 game::Season const* next, game::Theme const* theme, float duration, float clockAngle)
    : game::Season(id)
{
    setIcon(icon);
    setPrevious(previous);
    setNext(next);
    setTheme(theme);
    setDuration(duration);
    setClockAngle(clockAngle);
}

// The objects below are built in this order while the program starts; the registries keep it.

namespace themes {
// The themes come first because the seasons below and the ambient objects further down point to
// them.
CatalogueTheme const summer("summer", "season_summer.png");
CatalogueTheme const winter("winter", "season_winter.png");
}  // namespace themes

namespace seasons {
namespace {
// Shared by the four seasons, so a full cycle adds up to 4 x 900 = 3600.
const float kSeasonSeconds = 900.0f;
}
// Uses spring and autumn before their definitions, which works because only their addresses are
// taken. The ring runs summer, autumn, winter, spring and back to summer; the clock angle grows by
// 90 with each step. A season inserted later needs the links of both its neighbours changed too.
CatalogueSeason const summer("summer", "season_summer.png", &spring, &autumn, &themes::summer, kSeasonSeconds, 0.0f);
CatalogueSeason const autumn("autumn", "season_fall.png", &summer, &winter, &themes::summer, kSeasonSeconds, 90.0f);
// The only season with the winter theme. Spring and autumn use the summer theme, so whatever
// depends on the theme changes twice in a cycle: on entering winter and on leaving it.
CatalogueSeason const winter("winter", "season_winter.png", &autumn, &spring, &themes::winter, kSeasonSeconds, 180.0f);
CatalogueSeason const spring("spring", "season_spring.png", &winter, &summer, &themes::summer, kSeasonSeconds, 270.0f);
}  // namespace seasons

namespace grounds {
using game::map::Ground_Bridgeable;
using game::map::Ground_Buildable;
using game::map::Ground_Walkable;
// Grass is the only ground here that can be walked and built on. Water can only be bridged, while
// earth, canyon and rock have no flag at all.
game::map::GroundType const grass('g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f);
game::map::GroundType const earth('e', "earth", 0, 0.0f, 0.0f);
game::map::GroundType const water('w', "water", Ground_Bridgeable, 0.0f, 0.0f);
game::map::GroundType const canyon('c', "canyon", 0, 0.0f, 0.0f);
game::map::GroundType const rock('r', "rock", 0, 0.0f, 0.0f);
}  // namespace grounds

namespace streets {
// Dirt is also the fallback of byName, so it must stay defined even if no menu offered it.
game::map::StreetType const dirt('g', "dirt", 0, 0.95f, 0.95f, 1.0f, 5.0f);
game::map::StreetType const stone('s', "stone", 0, 0.85f, 0.85f, 5.0f, 10.0f);

// Returns a usable type for any name, since the result is a reference and cannot be null. An
// unknown name is logged and answered with dirt, so a wrong spelling shows up as a dirt street and
// a log line, not as a failure. The types are globals, so the reference stays valid while the
// program runs.
game::map::StreetType const& byName(std::string const& name)
{
    if (game::map::StreetType const* type = game::map::StreetType::findByName(name)) return *type;
    cocos2d::CCLog("streets: unknown street type \"%s\", building dirt", name.c_str());
    return dirt;
}
}  // namespace streets

// Arguments after the name: sort key, the merchant's buying and selling price, prestige value.
namespace resources {
using game::eco::Resource;
// None and prestige have both prices at zero, and so have the coins. The sort key 0x000 is not
// unique: these three and the grapes share it.
Resource const none(0, "none", 0x000, 0.0f, 0.0f, 0.0f);
// Prestige has the value 1, which makes it the unit for the last column: a ware's value is the
// prestige one unit of it is worth.
Resource const prestige(1, "prestige", 0x000, 0.0f, 0.0f, 1.0f);
// At 0.03 each, 100 coins count as 3 prestige.
Resource const coins("coins", 0x000, 0.0f, 0.0f, 0.03f);
// From here on the merchant pays less than he asks, for gold 13 against 25. New wares should keep
// that order, or buying and selling back would earn coins.
Resource const gold("gold", 0x312, 13.0f, 25.0f, 1.8f);
Resource const wood(20, "wood", 0x101, 4.0f, 8.0f, 0.2f);
Resource const planks("planks", 0x102, 6.0f, 14.0f, 0.3f);
Resource const stone("stone", 0x103, 7.0f, 15.0f, 0.4f);
Resource const iron("iron", 0x311, 10.0f, 20.0f, 2.2f);
Resource const tools("tools", 0x110, 14.0f, 28.0f, 1.5f);
Resource const fabric("fabric", 0x402, 8.0f, 17.0f, 2.8f);
Resource const ore("ore", 0x301, 6.0f, 12.0f, 0.8f);
Resource const coal("coal", 0x321, 5.0f, 10.0f, 1.1f);
Resource const nuggets("nuggets", 0x302, 7.0f, 14.0f, 1.2f);
Resource const water(50, "water", 0x201, 6.0f, 12.0f, 1.0f);
Resource const corn("corn", 0x211, 4.0f, 8.0f, 0.6f);
Resource const flour("flour", 0x212, 7.0f, 14.0f, 0.8f);
Resource const bread("bread", 0x213, 10.0f, 20.0f, 1.8f);
Resource const fish("fish", 0x221, 6.0f, 12.0f, 1.2f);
Resource const wool(100, "wool", 0x401, 3.0f, 6.0f, 1.0f);
Resource const grapes("grapes", 0x000, 5.0f, 10.0f, 0.6f);
Resource const juice("juice", 0x421, 11.0f, 20.0f, 3.0f);
Resource const cloths("cloths", 0x403, 16.0f, 32.0f, 4.5f);
Resource const jewelry("jewelry", 0x411, 25.0f, 50.0f, 5.5f);
// 150 is beyond the range of a signed 8-bit char, so the cast makes the conversion explicit. Where
// char is signed, the value is held as 150 - 256 = -106, which matters to code that compares or
// prints it.
Resource const meat(static_cast<char>(150), "meat", 0x231, 9.0f, 19.0f, 1.8f);
}  // namespace resources

namespace needs {
// Needs are identified by text, so the spelling is what links a building to a need; the
// Marketplace, for instance, credits needs::market. Water, cloths and jewelry also exist as
// resources, but those are separate objects in another namespace.
std::string const food = "food";
std::string const water = "water";
std::string const decay = "decay";
std::string const deco = "deco";
std::string const market = "market";
std::string const tavern = "tavern";
std::string const entertainment = "entertainment";
std::string const religion = "religion";
std::string const cloths = "cloths";
std::string const jewelry = "jewelry";
}  // namespace needs

// The building classes in catalogue order.
namespace buildings {
// The constructors run here, at program start, and already take addresses of the resources above.
Forest const forest1x1(1, 1);
Forest const forest2x2(2, 2);
Cornfield const cornfield(1, 1);
// The one shared field class: Vineyard::plantVinefields uses it for the fields it plants, and the
// player builds the same one from the menu.
Vinefield const vinefield(1, 1);
// The two veins differ only in the ware they hold.
OreVein const nuggetsVein(&resources::nuggets, 2, 2, 500, 1000);
OreVein const oreVein(&resources::ore, 2, 2, 500, 1000);
Street const streetDirt(1, 1, "build_street", "T_GAME_BUILDING_WAY");
Street const streetStone(1, 1, "build_street_stone", "T_GAME_BUILDING_WAY_STONE");
}  // namespace buildings

namespace decorations {
DecoFountain const fountain(1, 1);
DecoTree const tree01(1, 1, 1);
DecoTree const tree02(1, 1, 2);
DecoTree const tree03(1, 1, 3);
DecoFlower const flowersBx(1, 1, "bx");
DecoFlower const flowersBy(1, 1, "by");
DecoFlower const flowersRx(1, 1, "rx");
DecoFlower const flowersRy(1, 1, "ry");
DecoFlower const flowersWx(1, 1, "wx");
DecoFlower const flowersWy(1, 1, "wy");
DecoStonewall const wallX(1, 1, "x");
DecoStonewall const wallY(1, 1, "y");
// The four "xy" pieces are separate classes, so each is a building of its own in the menu.
DecoStonewall const wallXy01(1, 1, "xy_01");
DecoStonewall const wallXy02(1, 1, "xy_02");
DecoStonewall const wallXy03(1, 1, "xy_03");
DecoStonewall const wallXy04(1, 1, "xy_04");
DecoHedge const hedgeX(1, 1, "x");
DecoHedge const hedgeY(1, 1, "y");
DecoFence const fenceX(1, 1, "x");
DecoFence const fenceY(1, 1, "y");
DecoRosegarden const rosegardenX(1, 1, "x");
DecoRosegarden const rosegardenY(1, 1, "y");
DecoFlowerbed const flowerbed01(1, 1, "01");
DecoFlowerbed const flowerbed02(1, 1, "02");
DecoFlag const flag(1, 1);
// The number in the name is repeated as the third argument, and the footprint goes with it:
// benches 1 and 5 cover 1 x 2 tiles, benches 3 and 7 cover 2 x 1.
DecoBench const bench1(1, 2, 1, 12, 20, 28, 26);
DecoBench const bench5(1, 2, 5, 9, 20, 30, 26);
DecoBench const bench3(2, 1, 3, 10, 10, 33, 25);
DecoBench const bench7(2, 1, 7, -6, 18, 33, 28);
// Passes the same variant number as statue01, so only the footprint, 2 x 2 against 1 x 1, tells
// the two apart.
DecoStatue const statueLarge(2, 2, 1);
DecoStatue const statue01(1, 1, 1);
DecoStatue const statue02(1, 1, 2);
DecoStatue const statue03(1, 1, 3);
DecoGrave const grave01(1, 1, 1);
DecoGrave const grave02(1, 1, 2);
DecoGrave const grave03(1, 1, 3);
DecoGallows const gallows(1, 2);
DecoTorch const torch(1, 1);
DecoPillory const pillory(1, 1);
DecoBirdhouse const birdhouse(1, 1);
}  // namespace decorations

namespace buildings {
// The namespace is opened a second time because the decorations stand between the two groups in
// the catalogue order. The sizes must fit the fixed coordinates in the constructors: the
// Marketplace puts its slots at (4, 3) and needs a width of 5, and the Mint uses (3, 3) and needs
// 4 x 4.
Headquarters const headquarters(5, 5);
HeadquartersPlace const headquartersPlace(5, 2);
Farm const farm(5, 5);
Warehouse const warehouse(3, 3);
Residence const townHouse(2, 2);
Residence01 const countryHome(3, 3);
Lumberjack const lumberjack(3, 3);
HuntersHome const huntersHome(3, 3);
Windmill const windmill(3, 3);
Sawmill const sawmill(4, 4);
Bakery const bakery(3, 3);
Sheepwalk const sheepwalk(3, 3);
Mine const mine(2, 2);
Church const church(3, 3);
Tavern const tavern(3, 3);
Well const well(2, 2);
Marketplace const marketplace(5, 5);
Blacksmith const blacksmith(3, 3);
Tailor const tailor(2, 2);
Vineyard const vineyard(4, 4);
Mint const mint(4, 4);
Jousting const jousting(5, 5);
Collector const collector(3, 3);
Carpenter const carpenter(3, 3);
Weaver const weaver(3, 3);
Coaler const coaler(3, 3);
Goldsmith const goldsmith(3, 3);
// With this size the carpenter's places computed in the constructor are three of the four tiles.
FisherHut const fisherHut(2, 2);
Ruin const ruins(1, 1);
RuinMine const ruinMine(2, 2);
DeerCorpse const deerCorpse;
// The three construction sites are not const, unlike the other classes in this block. Mine and
// FisherHut each ask their own site object for a new site at run time.
ConstructionSite constructionSite;
ConstructionSiteMine constructionSiteMine;
ConstructionSiteFisherHut constructionSiteFisherHut;
// The last argument makes these decorations solid, so placing one also runs the neighbour check of
// VolatileDecoration::canBePlacedAt. They must stay above the ambient objects, which point to
// them.
VolatileDecoration const ambientRuins00("ambient_1x1_ruins_00", 1, 1, false);
VolatileDecoration const ambientRuins01("ambient_1x1_ruins_01", 1, 1, false);
VolatileDecoration const ambientRuins02("ambient_1x1_ruins_02", 1, 1, false);
VolatileDecoration const ambientRuins03("ambient_1x1_ruins_03", 1, 1, false);
VolatileDecoration const ambientRuins04("ambient_1x1_ruins_04", 1, 1, false);
VolatileDecoration const ambientRuins05("ambient_1x1_ruins_05", 1, 1, false);
VolatileDecoration const ambientWaypoint("ambient_1x1_waypoint", 1, 1, false);
VolatileDecoration const ambientDixi("ambient_1x1_dixi", 1, 1, false);
}  // namespace buildings

// Adds up amount times value and rounds once at the end. The costs of the HuntersHome, 80 coins, 6
// wood and 4 planks, give 2.4 + 1.2 + 1.2 = 4.8 and so 5; rounding each part would give 4. An
// empty list is worth 0.
int prestigeWorth(std::vector<game::eco::ResourceAmount> const& amounts)
{
    float sum = 0.0f;
    for (game::eco::ResourceAmount const& a : amounts) {
        // An entry without a resource counts as nothing instead of being read through a null
        // pointer.
        if (a.resource) {
            sum += a.amount * a.resource->getValue();
        }
    }
    // lround rounds halves away from zero, whereas the cast alone would cut the fraction off and
    // turn 4.8 into 4.
    return static_cast<int>(std::lround(sum));
}

namespace {

// The first price on walkable ground, the second on crossable flat ground, else nothing.
enum class PriceKind { None, Walkable, Crossable };

// Reads the price of a type for a kind of ground already determined, so that old and new street
// can be compared on equal terms.
float priceOf(game::map::StreetType const& type, PriceKind kind)
{
    switch (kind) {
    case PriceKind::Walkable: return type.getExtra1();
    case PriceKind::Crossable: return type.getExtra2();
    // Listing None instead of a default lets a compiler warn when a new kind is added without a
    // price.
    case PriceKind::None: break;
    }
    return 0.0f;
}

}  // namespace

// Returns what it costs to lay the given street on a tile: the full price on a bare tile, the
// difference when a better street replaces a worse one, and nothing when there is no improvement.
// It only names a price; a result of 0 does not say that a street may be built there.
float streetTilePrice(game::map::Tile const& tile, game::map::StreetType const& type, game::map::Direction along)
{
    PriceKind kind = PriceKind::None;
    // Walkable is tested first, so a tile that is both walkable and flat gets the walkable price.
    // Only the second case depends on the direction of the street.
    if (tile.isWalkable()) {
        kind = PriceKind::Walkable;
    } else if (tile.isFlatAlong(along)) {
        kind = PriceKind::Crossable;
    }
    const float price = priceOf(type, kind);
    game::map::StreetType const* old = tile.street;
    if (!old) {
        return price;
    }
    // A lower cost factor is the better street. Laying dirt (0.95) over stone (0.85) is therefore
    // free, as is laying the same type again.
    if (*old == type || old->getCostFactor() <= type.getCostFactor()) {
        return 0.0f;
    }
    // Both prices are taken for the same kind of ground. Replacing a type priced 1 with one priced
    // 5 costs 4. The result stays at or above zero only as long as a better type is not cheaper
    // than the one it replaces.
    return price - priceOf(*old, kind);
}

// ---- Ambient objects ----
// Built after every building class above: they spawn the volatile decorations and read the
// grounds and themes.

namespace ambient {
namespace {
using game::map::AmbientObject;
// The subtypes are bits in a mask: 0xFF admits any of the eight lowest bits, and a value with
// several bits set would admit several subtypes.
const int kAll = 0xFF;
const int kShallow = 0x01;
const int kDeep = 0x02;
// The frame drawn only in the one theme; the default frame stays empty.
AmbientObject::ThemedFrames inSummer(std::string const& frame)
{
    // Three of the four seasons use the summer theme, so these frames are also drawn in spring and
    // autumn.
    return AmbientObject::ThemedFrames{{&themes::summer, frame}};
}
AmbientObject::ThemedFrames inWinter(std::string const& frame)
{
    // Only one season uses this theme, so these frames are seen during a quarter of the cycle.
    return AmbientObject::ThemedFrames{{&themes::winter, frame}};
}
}  // namespace

// Arguments: id, width, height, spawn weight, ground, admitted ground subtypes, building
// spawned, default frame, frames of themes that draw it differently.
AmbientObject const objects[kObjectCount] = {
    {"ambient_1x1_grass_00", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_grass_00")},
    {"ambient_1x1_grass_01", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_grass_01")},
    {"ambient_1x1_grass_02", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_grass_02")},
    {"ambient_1x1_grass_03", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_grass_03")},
    {"ambient_1x1_grass_04", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_grass_04")},
    {"flowers_1x1_00", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_00")},
    {"flowers_1x1_01", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_01")},
    {"flowers_1x1_02", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_02")},
    {"flowers_1x1_03", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_03")},
    {"flowers_1x1_04", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_04")},
    {"flowers_1x1_05", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_05")},
    {"flowers_1x1_06", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_06")},
    {"flowers_1x1_07", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_07")},
    {"flowers_1x1_08", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "", inSummer("flowers_1x1_08")},
    {"ambient_1x1_mushroom_00", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "ambient_1x1_mushroom_00"},
    {"ambient_1x1_mushroom_01", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "ambient_1x1_mushroom_01"},
    {"ambient_1x1_mushroom_02", 1, 1, 5.0f, &grounds::grass, kAll, nullptr, "ambient_1x1_mushroom_02"},
    {"ambient_1x1_stone_00", 1, 1, 2.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_stone_00")},
    {"ambient_1x1_stone_01", 1, 1, 2.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_stone_01")},
    {"ambient_1x1_stone_02", 1, 1, 2.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_stone_02")},
    {"ambient_1x1_stone_03", 1, 1, 2.0f, &grounds::grass, kAll, nullptr, "", inSummer("ambient_1x1_stone_03")},
    {"ambient_1x1_ruins_00", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins00, ""},
    {"ambient_1x1_ruins_01", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins01, ""},
    {"ambient_1x1_ruins_02", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins02, ""},
    {"ambient_1x1_ruins_03", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins03, ""},
    {"ambient_1x1_ruins_04", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins04, ""},
    {"ambient_1x1_ruins_05", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientRuins05, ""},
    {"ambient_1x1_ruins_06", 1, 1, 0.1f, &grounds::grass, kAll, nullptr, "ambient_1x1_ruins_06"},
    {"ambient_1x1_waypoint", 1, 1, 0.1f, &grounds::grass, kAll, &buildings::ambientWaypoint, ""},
    {"ambient_1x1_dixi", 1, 1, 0.0f, &grounds::grass, kAll, &buildings::ambientDixi, ""},
    {"ani_fish_00", 4, 4, 0.5f, &grounds::water, kAll, nullptr, "", inSummer("ani_fish_00")},
    {"ani_fish_01", 4, 4, 0.5f, &grounds::water, kAll, nullptr, "", inSummer("ani_fish_01")},
    {"ani_fish_02", 4, 4, 0.5f, &grounds::water, kAll, nullptr, "", inSummer("ani_fish_02")},
    {"ani_duck_00", 2, 2, 0.5f, &grounds::water, kDeep, nullptr, "", inSummer("ani_duck_00")},
    {"ani_duck_01", 2, 2, 0.5f, &grounds::water, kDeep, nullptr, "", inSummer("ani_duck_01")},
    {"water_var_01", 3, 3, 1.0f, &grounds::water, kDeep, nullptr, "", inWinter("water_var_01")},
    {"water_var_02", 3, 3, 1.0f, &grounds::water, kDeep, nullptr, "", inWinter("water_var_02")},
    {"water_var_03", 3, 3, 1.0f, &grounds::water, kDeep, nullptr, "", inWinter("water_var_03")},
    {"water_var_04", 3, 3, 1.0f, &grounds::water, kDeep, nullptr, "", inWinter("water_var_04")},
    {"ice_var_01", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_01")},
    {"ice_var_02", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_02")},
    {"ice_var_03", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_03")},
    {"ice_var_04", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_04")},
    {"ice_var_05", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_05")},
    {"ice_var_06", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_06")},
    {"ice_var_07", 3, 3, 1.0f, &grounds::water, kShallow, nullptr, "", inWinter("ice_var_07")},
};
}  // namespace ambient

// Lists what the player can choose from, tab by tab. A class appears there only if it is entered
// by hand: headquarters, ore veins, ruins, construction sites and the volatile decorations are
// built above but not offered.
std::vector<BuildCategory> const& buildCategories()
{
    namespace b = buildings;
    namespace d = decorations;
    // Built on the first call and kept, so later calls return the same list and the reference
    // stays valid. The entries are addresses of the global classes, which means that the list
    // copies no class and that the order inside a tab is the order written here.
    static std::vector<BuildCategory> const categories{
        {"T_GAME_BUILDINGCATEGORY_1",
         "book_icon_houses_01.png",
         "BTN_BOOK_TAB_BUILDINGS_1",
         {&b::townHouse, &b::countryHome, &b::lumberjack, &b::sawmill, &b::huntersHome, &b::fisherHut, &b::streetDirt,
          &b::streetStone, &b::well, &b::warehouse, &b::collector, &b::carpenter}},
        {"T_GAME_BUILDINGCATEGORY_2",
         "book_icon_houses_02.png",
         "BTN_BOOK_TAB_BUILDINGS_2",
         {&b::farm, &b::cornfield, &b::windmill, &b::bakery, &b::sheepwalk, &b::weaver, &b::tailor, &b::mine,
          &b::coaler, &b::mint, &b::blacksmith, &b::goldsmith}},
        {"T_GAME_BUILDINGCATEGORY_3",
         "book_icon_houses_03.png",
         "BTN_BOOK_TAB_BUILDINGS_3",
         {&b::church, &b::marketplace, &b::tavern, &b::jousting, &b::vineyard, &b::vinefield}},
        {"T_GAME_BUILDINGCATEGORY_4",
         "book_icon_decor.png",
         "BTN_BOOK_TAB_DECORATION",
         {&b::forest1x1,   &b::forest2x2, &d::rosegardenX, &d::rosegardenY, &d::flowerbed01, &d::flowerbed02,
          &d::statueLarge, &d::statue01,  &d::statue02,    &d::statue03,    &d::torch,       &d::fountain,
          &d::hedgeX,      &d::hedgeY,    &d::tree01,      &d::tree02,      &d::tree03,      &d::birdhouse,
          &d::wallX,       &d::wallXy01,  &d::wallXy02,    &d::wallXy03,    &d::wallXy04,    &d::wallY,
          &d::grave01,     &d::grave02,   &d::grave03,     &d::gallows,     &d::pillory,     &d::flag,
          &d::bench1,      &d::bench5,    &d::bench3,      &d::bench7,      &d::fenceX,      &d::fenceY,
          &d::flowersBx,   &d::flowersBy, &d::flowersRx,   &d::flowersRy,   &d::flowersWx,   &d::flowersWy}},
    };
    return categories;
}

}  // namespace kelmora
