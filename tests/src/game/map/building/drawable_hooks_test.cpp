// The model's side of drawables: the presentation's factory gives buildings of classes without
// a look of their own their drawable, and a new drawable is placed at once on a map.
#include <gtest/gtest.h>

#include <vector>

#include "building_test_support.h"

using namespace buildingtest;

namespace {

// Records the positions it is given.
class RecordingDrawable : public game::drawables::IDrawable {
public:
    void update(float dt) override {}
    void detach() override { ++detached; }
    void setPosition(float x, float y) override { positions.push_back({x, y}); }
    void onTicketOpened(game::Ticket*) override {}
    void onTicketClosed(game::Ticket*) override {}

    struct Point {
        float x, y;
    };
    std::vector<Point> positions;
    int detached = 0;
};

class DrawableHooksTest : public ::testing::Test, public Town {
protected:
    ~DrawableHooksTest() override { BuildingClass::setDrawableFactory(nullptr); }
};

TEST_F(DrawableHooksTest, ClassesWithoutALookGetTheFactorysDrawablePlacedAtOnce)
{
    BuildingClass plain("plain", 2, 2, 0);
    Building* loose = plain.createInstance();
    EXPECT_NE(nullptr, dynamic_cast<game::drawables::NullDrawable*>(loose->getDrawable())) << "no factory";
    delete loose;

    std::vector<Building*> asked;
    BuildingClass::setDrawableFactory([&](Building* b) -> game::drawables::IDrawable* {
        asked.push_back(b);
        RecordingDrawable* d = new RecordingDrawable();
        d->autorelease();
        return d;
    });
    Building* b = place(plain, 10, 12);
    ASSERT_NE(nullptr, b);
    RecordingDrawable* d = dynamic_cast<RecordingDrawable*>(b->getDrawable());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(std::vector<Building*>{b}, asked);
    ASSERT_EQ(1u, d->positions.size()) << "placed as soon as it exists";
    EXPECT_FLOAT_EQ(10, d->positions[0].x);
    EXPECT_FLOAT_EQ(12, d->positions[0].y);
    EXPECT_EQ(d, b->getDrawable()) << "kept";

    // Off the map a new drawable waits for a position.
    Building* off = plain.createInstance();
    RecordingDrawable* offDrawable = dynamic_cast<RecordingDrawable*>(off->getDrawable());
    ASSERT_NE(nullptr, offDrawable);
    EXPECT_TRUE(offDrawable->positions.empty());
    delete off;

    // A factory that has nothing for a building leaves the empty look.
    BuildingClass::setDrawableFactory([](Building*) -> game::drawables::IDrawable* { return nullptr; });
    Building* other = plain.createInstance();
    EXPECT_NE(nullptr, dynamic_cast<game::drawables::NullDrawable*>(other->getDrawable()));
    delete other;
}

// A unit's look that listens to its unit, as the presentation's does.
class ListeningDrawable : public RecordingDrawable, public UnitListener {
public:
    explicit ListeningDrawable(Unit* unit_) : unit(unit_) { unit->addListener(this); }
    void detach() override
    {
        RecordingDrawable::detach();
        if (unit) {
            unit->removeListener(this);
            unit = nullptr;
        }
    }
    Unit* unit;
};

TEST_F(DrawableHooksTest, AUnitsListeningDrawableLeavesBeforeTheUnitsListenersGo)
{
    Unit::setDrawableFactory([](Unit* u) -> game::drawables::IDrawable* {
        ListeningDrawable* d = new ListeningDrawable(u);
        d->autorelease();
        return d;
    });
    struct DrawnUnit : TestUnit {
        game::drawables::IDrawable* createDrawable() override { return Unit::createDrawable(); }
    };
    DrawnUnit* unit = new DrawnUnit();
    ListeningDrawable* d = dynamic_cast<ListeningDrawable*>(unit->getDrawable());
    ASSERT_NE(nullptr, d);
    d->retain();
    delete unit;  // must not touch the unit's listener list after it is gone
    EXPECT_EQ(1, d->detached);
    EXPECT_EQ(nullptr, d->unit);
    d->release();
    Unit::setDrawableFactory(nullptr);
}

}  // namespace
