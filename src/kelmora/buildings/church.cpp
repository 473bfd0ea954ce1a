/*
 * Turns the wall clock into bell strokes and serves the wish for religion. Each update compares
 * the current quarter hour with the one last rung, which is kept once per game and not per church,
 * so the first church updated in a new quarter claims it and the others stay silent. The strokes
 * go to the building's look when that implements ChurchBells.
 */
#include "kelmora/buildings/church.h"

#include <cmath>

#include "CCCommon.h"
#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "kelmora/catalogue.h"
#include "platform/platform.h"

namespace kelmora {

using game::map::Building;
using game::map::TileMap;

namespace {

namespace r = resources;

// The quarter last rung by any church of the game; 0 before the first.
struct BellClock : game::GameExtension {
    long long lastRungQuarter = 0;
};

}  // namespace

// ---- the bells of the look ----

void ChurchBells::ringBells(std::vector<BellStroke> const& strokes)
{
    lastRinging = strokes;
    ++ringings;
}

// The caller must retain the object to keep it beyond the current autorelease pool.
ChurchBellRecorder* ChurchBellRecorder::create(Building* church)
{
    ChurchBellRecorder* drawable = new ChurchBellRecorder(church);
    drawable->autorelease();
    return drawable;
}

// ---- Church ----

const char* const Church::kBellPool = "church";
const char* const Church::kBellSound = "sfx_buildings_churchbell";
const char* const Church::kHourSound = "sfx_buildings_churchbell_fullhour";

Church::Church(int width_, int height_) : AbstractBuildingClass("building_church", width_, height_, 0)
{
    setIconFrameName("wish_religion.png");
    setNameTextKey("T_GAME_BUILDING_CHURCH");
    setInfoTextKey("T_GAME_BUILDING_INFO_CHURCH");
    addConstructionCost(&r::planks, 8.0f);
    addConstructionCost(&r::stone, 16.0f);
    addConstructionCost(&r::coins, 130.0f);
    addRequiredKey("building_sawmill_constructed");
    setPassableEdges(0, 0, 2, 0);
    setDecayRate(0.00004f);
    setRepairCost(&r::coins, 65.0f);
    game::map::VisitorSlotClass* carpenter = getVisitorSlotClass("carpenter");
    carpenter->clearPositions();
    carpenter->addPosition(game::map::Coordinate(1, 2));
}

void Church::initializeForNewGame(Building* b) const
{
    satisfyForNewGame(b, needs::religion);
}

void Church::onBuildingPlaced(Building* b, TileMap* map, int, int) const
{
    satisfyOnPlacement(b, map, needs::religion);
}

std::vector<BellStroke> Church::strokesFor(long long quarter, int localHour)
{
    std::vector<BellStroke> strokes;
    // Second 5400 falls in quarter 6, and 6 mod 4 gives 2 strokes; quarter 8 gives 0, the full
    // hour, and so four strokes.
    const int part = static_cast<int>(quarter % 4);
    const int quarterStrokes = part == 0 ? 4 : part;
    for (int i = 0; i < quarterStrokes; ++i) {
        strokes.push_back({kBellSound, kBellPause});
    }
    if (part != 0) {
        return strokes;
    }
    // A bad hour discards the quarter strokes gathered above as well, so nothing rings.
    if (localHour < 0 || localHour > 23) {
        cocos2d::CCLog("Hour default error");
        return std::vector<BellStroke>();
    }
    // Hours 0 and 12 both strike 12, hour 15 strikes 3.
    const int dial = localHour % 12 == 0 ? 12 : localHour % 12;
    for (int i = 0; i < dial; ++i) {
        strokes.push_back({kHourSound, kHourPause});
    }
    return strokes;
}

void Church::update(Building* b, float dt) const
{
    AbstractBuildingClass::update(b, dt);
    game::GameInstance* game = b->getMap() ? b->getMap()->getGame() : nullptr;
    if (!game) {
        return;
    }
    platform::IWallClock& clock = game->getWallClock();
    const double now = clock.now();
    const long long quarter = static_cast<long long>(std::floor(now)) / 900;
    long long& lastRungQuarter = game->extension<BellClock>().lastRungQuarter;
    // Also holds after the clock was set back: no church rings until the time passes the last rung
    // quarter again. With the initial 0 the first update rings at once.
    if (quarter <= lastRungQuarter) {
        return;
    }
    // Marked before the look is examined, so a church whose look has no bells still uses up the
    // quarter for the whole game.
    lastRungQuarter = quarter;
    ChurchBells* drawable = dynamic_cast<ChurchBells*>(b->getDrawable());
    if (!drawable) {
        return;
    }
    // Comes before the ringing, since a look that plays the strokes stops the animation after the
    // last one.
    drawable->startBellAnimation();
    drawable->ringBells(strokesFor(quarter, clock.toLocal(now).hour));
}

game::drawables::IDrawable* Church::createDrawable(Building* b) const
{
    if (game::drawables::hasDrawableMaker("church")) {
        return game::drawables::makeDrawable("church", b);
    }
    return ChurchBellRecorder::create(b);
}

long long Church::getLastRungQuarter(game::GameInstance& game)
{
    return game.extension<BellClock>().lastRungQuarter;
}

void Church::resetBellClock(game::GameInstance& game)
{
    game.extension<BellClock>().lastRungQuarter = 0;
}

}  // namespace kelmora
