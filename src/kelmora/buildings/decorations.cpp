/*
 * Builds the class objects of the town's decorations. Each constructor passes its base class a key
 * and footprint, then applies one DecoContent row through setContent, which writes texts, price,
 * decoration value, required key and flags into the finished base object. Statues pick their row
 * by footprint and look through statueContent; the other kinds have one fixed row. Whether a kind
 * derives from DecoBuildingClass or DecoFameBuildingClass is settled in the header, not by the
 * row.
 */
#include "kelmora/buildings/decorations.h"

#include "kelmora/catalogue.h"

namespace kelmora {

using game::map::BuildingClass;

namespace {

// "deco_" + width + "x" + height + the suffix.
std::string decoKey(int width_, int height_, std::string const& suffix)
{
    // The suffix brings its own leading underscore: 1, 2 and "_bench_3" give "deco_1x2_bench_3".
    return "deco_" + std::to_string(width_) + "x" + std::to_string(height_) + suffix;
}

// Rows are filled by position in brace lists, so a field added or moved here shifts the values of
// every row below. The pointers are stored as they are; the rows pass string literals, which live
// as long as the program.
struct DecoContent {
    const char* nameTextKey;
    float coins;
    int value;
    const char* requiredKey;  // empty: none
    bool oneAtATime;          // clears the several-copies flag
};

// Runs in the constructor body, after the base class has set its own flags, so clearing a flag
// here is not overwritten by the base constructor.
void setContent(BuildingClass* c, DecoContent const& content)
{
    c->setNameTextKey(content.nameTextKey);
    c->setInfoTextKey("T_GAME_BUILDING_INFO_DECO");
    c->addConstructionCost(&resources::coins, content.coins);
    c->setDecorationValue(content.value);
    // Reads the first character, so a kind without a requirement must pass "" and not a null
    // pointer.
    if (content.requiredKey[0] != '\0') {
        c->addRequiredKey(content.requiredKey);
    }
    if (content.oneAtATime) {
        // Masks out this single bit and keeps the other flags the base class gave.
        c->setFlags(c->getFlags() & ~game::map::Building_PlacedInRows);
    }
}

const char* const kMarket = "building_market_constructed";

DecoContent statueContent(int width_, int height_, int look)
{
    // The footprint is tested before the look, so a 2 x 2 statue of look 2 costs 200 coins, not
    // 95.
    if (width_ != 1 || height_ != 1) {
        return {"T_GAME_BUILDING_MONUMENT", 200.0f, 60, kMarket, true};
    }
    switch (look) {
    case 2: return {"T_GAME_BUILDING_MONUMENT", 95.0f, 30, kMarket, true};
    case 3: return {"T_GAME_BUILDING_MONUMENT", 50.0f, 40, kMarket, true};
    // Also catches look numbers without a case of their own, so a new 1 x 1 look costs 150 coins
    // until it gets one.
    default: return {"T_GAME_BUILDING_MONUMENT", 150.0f, 50, kMarket, true};
    }
}

}  // namespace

// The direction is part of the key, so benches of one footprint facing different ways are separate
// classes. The four shape numbers must follow the order of Shape's fields: x, y, width, height.
DecoBench::DecoBench(int width_, int height_, int benchDirection, int shapeX, int shapeY, int shapeWidth,
                     int shapeHeight)
    : DecoBuildingClass(decoKey(width_, height_, "_bench_" + std::to_string(benchDirection)), width_, height_, 0),
      direction(benchDirection), shape{shapeX, shapeY, shapeWidth, shapeHeight}
{
    setContent(this, {"T_GAME_BUILDING_BENCH", 10.0f, 10, "", true});
}

DecoBirdhouse::DecoBirdhouse(int width_, int height_)
    : DecoFameBuildingClass(decoKey(width_, height_, "_birdhouse"), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_BIRDHOUSE", 10.0f, 5, "", true});
}

DecoFence::DecoFence(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_fence_" + look), width_, height_, 0)
{
    // The final false keeps whatever the base class set for Building_PlacedInRows; it does not
    // switch the flag on.
    setContent(this, {"T_GAME_BUILDING_FENCE", 15.0f, 2, kMarket, false});
}

// The footprint does not enter the key, so two flag classes of different sizes would share one
// key.
DecoFlag::DecoFlag(int width_, int height_) : DecoBuildingClass("dekor_flag01b", width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_FLAGS", 30.0f, 20, "", true});
}

DecoFlower::DecoFlower(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_flowers_" + look), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_FLOWERBED", 35.0f, 20, "", false});
}

// Same texts, price and value as DecoFlower; only the key's suffix tells the two kinds apart.
DecoFlowerbed::DecoFlowerbed(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_flowerbed_" + look), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_FLOWERBED", 35.0f, 20, "", false});
}

DecoFountain::DecoFountain(int width_, int height_)
    : DecoFameBuildingClass(decoKey(width_, height_, "_fountain"), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_FOUNTAIN", 350.0f, 70, "building_well_constructed", true});
}

DecoGallows::DecoGallows(int width_, int height_)
    : DecoFameBuildingClass(decoKey(width_, height_, "_gallows"), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_GALLOWS", 120.0f, 40, "building_sawmill_constructed", true});
}

// The 0 before the look is literal text, not padding: look 3 ends in "_grave_03", look 10 would
// end in "_grave_010".
DecoGrave::DecoGrave(int width_, int height_, int look)
    : DecoFameBuildingClass(decoKey(width_, height_, "_grave_0" + std::to_string(look)), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_MONUMENT", 50.0f, 10, "building_church_constructed", true});
}

DecoHedge::DecoHedge(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_hedge_" + look), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_HEDGEMAZE", 15.0f, 5, "", false});
}

DecoPillory::DecoPillory(int width_, int height_)
    : DecoFameBuildingClass(decoKey(width_, height_, "_pillory"), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_PILLORY", 85.0f, 20, "", true});
}

DecoRosegarden::DecoRosegarden(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_rosegarden_" + look), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_ROSEGARDEN", 35.0f, 20, "", false});
}

// One look number feeds both the key and the price, so the 1 x 1 statue "deco_1x1_statue_02" is
// the one for 95 coins.
DecoStatue::DecoStatue(int width_, int height_, int look)
    : DecoFameBuildingClass(decoKey(width_, height_, "_statue_0" + std::to_string(look)), width_, height_, 0)
{
    setContent(this, statueContent(width_, height_, look));
}

DecoStonewall::DecoStonewall(int width_, int height_, std::string const& look)
    : DecoBuildingClass(decoKey(width_, height_, "_wall_" + look), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_STONEWALL", 25.0f, 2, "building_mine_constructed", false});
}

DecoTorch::DecoTorch(int width_, int height_)
    : DecoBuildingClass(decoKey(width_, height_, "_torch"), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_TORCH", 5.0f, 2, "", true});
}

DecoTree::DecoTree(int width_, int height_, int look)
    : DecoBuildingClass(decoKey(width_, height_, "_tree_0" + std::to_string(look)), width_, height_, 0)
{
    setContent(this, {"T_GAME_BUILDING_DECOTREE", 50.0f, 15, "", true});
}

}  // namespace kelmora
