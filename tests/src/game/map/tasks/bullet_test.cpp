// Straight flights that hit half a tile before their target.
#include "game/map/bullet.h"
#include "../units/unit_test_support.h"

namespace unittest {
namespace {

// Several logs can share one list, which then shows the order of the calls. The progress is copied
// during the call because the bullet does not outlive the frame of its hit.
class HitLog : public BulletListener {
public:
    HitLog(std::vector<std::string>* log_, std::string name_) : log(log_), name(std::move(name_)) {}
    void onBulletHit(Bullet* bullet) override
    {
        log->push_back(name);
        progress = bullet->getProgress();
    }
    std::vector<std::string>* log;
    std::string name;
    float progress = -1.0f;
};

class BulletTest : public UnitWorld {
protected:
    std::vector<std::string> hits;
};

// The offsets are (6, 8), so the distance is 10 and half a tile along the line is (0.3, 0.4). The
// flight starts at progress 0.5 / 10 = 0.05 with 9.5 tiles remaining. Its 9 tiles up to the hit
// point take 1.8 seconds, which is 5 tiles per second.
TEST_F(BulletTest, FliesFromHalfATileAfterItsSourceToHalfATileBeforeItsTarget)
{
    Bullet* bullet = new Bullet("hunter_arrow", Coordinate(10, 10), Coordinate(16, 18));
    EXPECT_FLOAT_EQ(10.3f, bullet->getStartX());
    EXPECT_FLOAT_EQ(10.4f, bullet->getStartY());
    EXPECT_FLOAT_EQ(15.7f, bullet->getEndX());
    EXPECT_FLOAT_EQ(17.6f, bullet->getEndY());
    EXPECT_FLOAT_EQ(10.0f, bullet->getTotalDistance());
    EXPECT_FLOAT_EQ(9.5f, bullet->getRemainingDistance());
    EXPECT_FLOAT_EQ(1.8f, bullet->getTimeToImpact());
    EXPECT_FLOAT_EQ(0.05f, bullet->getProgress());
    EXPECT_FLOAT_EQ(10.3f, bullet->getX());
    EXPECT_EQ(nullptr, bullet->serialize({}));

    HitLog first(&hits, "first");
    HitLog second(&hits, "second");
    bullet->addListener(&first);
    bullet->addListener(&second);
    map->add(bullet);
    // After 17 frames 1.7 of the 1.8 seconds have passed, so the eighteenth frame brings the hit.
    frames(17, 0.1f);
    EXPECT_TRUE(hits.empty());
    EXPECT_NEAR(0.1f, bullet->getTimeToImpact(), 1e-4f);
    frames(1, 0.1f);
    // Last listener first; the bullet is gone at the end of the frame.
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), hits);
    EXPECT_NEAR(0.95f, first.progress, 1e-4f);
    for (MapObject* o : map->getObjects()) {
        // The bullet is already deleted, so its pointer may be compared but no longer followed.
        EXPECT_NE(static_cast<MapObject*>(bullet), o);
    }
}

// Half a tile at either end uses up a distance of 1 completely, and a distance of 0 has no
// direction at all. Both count as arrived from the start, with progress 1 and the position at the
// source.
TEST_F(BulletTest, ShortFlightsHitOnTheFirstUpdateAndNeverReportNegativeTimes)
{
    // Adjacent and on the spot: closer than 1.05 tiles, so no flight.
    const Coordinate targets[] = {Coordinate(11, 10), Coordinate(10, 10)};
    for (Coordinate const& to : targets) {
        SCOPED_TRACE(std::to_string(to.x) + "," + std::to_string(to.y));
        // Both rounds share the list, so the first hit must not count for the second.
        hits.clear();
        Bullet* bullet = new Bullet("hunter_arrow", Coordinate(10, 10), to);
        EXPECT_EQ(0.0f, bullet->getTimeToImpact());
        EXPECT_EQ(1.0f, bullet->getProgress());
        EXPECT_EQ(10.0f, bullet->getX());
        HitLog log(&hits, "hit");
        bullet->addListener(&log);
        map->add(bullet);
        frames(1, 0.01f);
        EXPECT_EQ(std::vector<std::string>{"hit"}, hits);
        EXPECT_TRUE(map->getObjects().empty());
    }
}

}  // namespace
}  // namespace unittest
