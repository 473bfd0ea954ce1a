// Geese over the map: the V of the flock, one crossing and at most one honk.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/scenes/mapscene/decogoose.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::DecoGoose;

namespace maptest {
namespace {

// Positions are cut to whole numbers and kept in a set, so the order of the children does not
// matter and two birds on one spot count as one. A flock without children gives an empty set.
std::set<std::pair<int, int>> birdsOf(DecoGoose* flock)
{
    std::set<std::pair<int, int>> at;
    if (flock->getChildren()) {
        for (CCObject* o : *flock->getChildren()) {
            CCPoint p = static_cast<CCNode*>(o)->getPosition();
            at.insert({static_cast<int>(p.x), static_cast<int>(p.y)});
        }
    }
    return at;
}

int honks(std::vector<std::string> const& sounds)
{
    int n = 0;
    for (std::string const& s : sounds) {
        // The two searches are joined by ||, so a sound name that holds both words still adds only
        // 1.
        n += s.find("goose") != std::string::npos || s.find("geese") != std::string::npos;
    }
    return n;
}

TEST_F(MapSceneTest, GeeseFlyInAVBentByK)
{
    show(newGame(64, 64));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/objects/objects_summer.plist");
    DecoGoose* flock = DecoGoose::create(scene);
    ASSERT_NE(nullptr, flock);
    const struct {
        // Row i puts one bird at (32i, ki) and one at (-ki, -32i), and row 0 has just the leader.
        // With k = -5, row 2 gives (64, -10) and (10, -64), so three rows make five birds.
        int rows;
        int k;
        std::set<std::pair<int, int>> birds;
    } cases[] = {
        {1, 7, {{0, 0}}},
        {2, 10, {{0, 0}, {32, 10}, {-10, -32}}},
        {3, -5, {{0, 0}, {32, -5}, {5, -32}, {64, -10}, {10, -64}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rows);
        // The same flock is laid out again for each case, so birds left over from the case before
        // would fail the comparison.
        flock->layOut(c.rows, c.k);
        EXPECT_EQ(c.rows, flock->getRowCount());
        EXPECT_EQ(c.birds, birdsOf(flock));
    }
}

// Removes the flocks the layer spawned and stops its spawning.
void quietSky(TileMapLayer* layer)
{
    layer->unscheduleUpdate();
    // The flocks are gathered first because removing a child changes the array that the loop above
    // walks.
    std::vector<CCNode*> flocks;
    for (CCObject* o : *layer->getChildren()) {
        if (DecoGoose* g = dynamic_cast<DecoGoose*>(o)) flocks.push_back(g);
    }
    for (CCNode* g : flocks) g->removeFromParentAndCleanup(true);
}

TEST_F(MapSceneTest, TheMapLayerSendsGeese)
{
    show(newGame(64, 64));
    int flocks = 0;
    for (CCObject* o : *layer->getChildren()) {
        if (DecoGoose* g = dynamic_cast<DecoGoose*>(o)) {
            ++flocks;
            EXPECT_EQ(TileMapLayer::kCloudsZ, g->getZOrder());
        }
    }
    EXPECT_EQ(1, flocks);
}

TEST_F(MapSceneTest, AFlockCrossesTheMapOnceAndHonksAtMostOnce)
{
    show(newGame(64, 64));
    quietSky(layer);
    for (unsigned seed : {3u, 8u, 21u}) {
        SCOPED_TRACE(seed);
        // Both generators are seeded before the flock is created, so each seed repeats the same
        // flight.
        zkutil::globalRand.setSeed(seed);
        zkutil::viewRand.setSeed(seed);
        // Drops sounds recorded earlier, so that heard counts from this flock's start.
        takeSounds();
        DecoGoose* flock = DecoGoose::create(scene);
        ASSERT_NE(nullptr, flock);
        EXPECT_FLOAT_EQ(32.0f, flock->getFlightTime());
        flock->retain();
        layer->addChild(flock, TileMapLayer::kCloudsZ);
        // The layer now holds its own reference, so the flock's life ends with its removal from
        // the layer.
        flock->release();
        // The whole map counts as visible: the flock honks once, early.
        game::audio::gameSounds.setVisibleArea(CCRect(-1e5f, -1e5f, 2e5f, 2e5f));
        int heard = 0;
        for (int i = 0; i < 31; ++i) {
            advance(1.0, 0.1);
            heard += honks(takeSounds());
            ASSERT_EQ(layer, flock->getParent()) << "still flying after " << i + 1 << " s";
        }
        // 31 s have passed of a 32 s flight; 1.5 s more reaches 32.5 s, just past its end.
        advance(1.5, 0.1);
        heard += honks(takeSounds());
        EXPECT_EQ(1, heard);
        bool gone = true;
        // Only the pointer is compared, since the flock may be destroyed by now and must not be
        // dereferenced.
        for (CCObject* o : *layer->getChildren()) gone = gone && o != flock;
        EXPECT_TRUE(gone) << "the flock removes itself after its crossing";
    }
}

}  // namespace
}  // namespace maptest
