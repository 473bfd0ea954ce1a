#pragma once
// The church serves the wish "religion" and rings its bells by the game's wall clock: every
// quarter hour one church on the map plays one to four strokes, on the full hour four strokes
// and then the hour.
#include <string>
#include <vector>

#include "game/map/idrawable.h"
#include "kelmora/buildings/abstractbuildingclass.h"

namespace game {
class GameInstance;
}

namespace kelmora {

// One stroke of a bell ringing: a sound of the "church" pool at full volume, then a pause.
struct BellStroke {
    std::string sound;
    float pause;
};

// What the church asks of its look: the animated bell and the ringing. Records the last
// ringing; the presentation's church drawable also plays it.
class ChurchBells {
public:
    virtual ~ChurchBells() {}

    // The animated bell replaces the still one.
    virtual void startBellAnimation() { bellAnimated = true; }
    // The still bell again.
    virtual void stopBellAnimation() { bellAnimated = false; }
    // Plays the strokes one after another, then stops the bell animation. The strokes are
    // kept until the next ringing.
    virtual void ringBells(std::vector<BellStroke> const& strokes);

    bool isBellAnimated() const { return bellAnimated; }
    std::vector<BellStroke> const& getLastRinging() const { return lastRinging; }
    int getRingingCount() const { return ringings; }

private:
    std::vector<BellStroke> lastRinging;
    int ringings = 0;
    bool bellAnimated = false;
};

// The church's look in runs without a presentation: records the ringings only.
class ChurchBellRecorder : public game::drawables::IDrawable, public ChurchBells {
public:
    // Autoreleased.
    static ChurchBellRecorder* create(game::map::Building* church);

    void update(float dt) override {}
    void detach() override {}
    void setPosition(float x, float y) override {}
    void onTicketOpened(game::Ticket* ticket) override {}
    void onTicketClosed(game::Ticket* ticket) override {}

    game::map::Building* getBuilding() const { return building; }

private:
    explicit ChurchBellRecorder(game::map::Building* church) : building(church) {}

    game::map::Building* building;
};

class Church : public AbstractBuildingClass {
public:
    static const char* const kBellPool;
    static const char* const kBellSound;
    static const char* const kHourSound;
    static constexpr float kBellPause = 1.6f;
    static constexpr float kHourPause = 2.0f;

    Church(int width, int height);

    // Ten full "religion" samples.
    void initializeForNewGame(game::map::Building* building) const override;
    // One "religion" sample scaled by the building's condition; nothing else.
    void onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const override;
    // Rings when a new quarter hour began since the last ringing of any church of the game; a
    // church outside a game never rings.
    void update(game::map::Building* building, float dt) const override;
    // The look "church" when the presentation made one, else a recorder of the ringings.
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;

    // The strokes of quarter q (seconds since 1970 / 900) at a local hour of 0..23: q mod 4
    // strokes, or on the full hour four strokes and then the hour of the 12-hour dial.
    static std::vector<BellStroke> strokesFor(long long quarter, int localHour);

    // The quarter last rung, shared by every church of the game; 0 before the first.
    static long long getLastRungQuarter(game::GameInstance& game);
    static void resetBellClock(game::GameInstance& game);
};

}  // namespace kelmora
