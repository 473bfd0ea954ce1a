// The ground cache: frames drawn through it show exactly what the super tiles draw without it,
// while water and sparkles animate, streets come and go, a sparkle hides, the camera stays, pans and
// zooms; and it draws again only where pieces changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CCGL.h"
#include "CCSpriteBatchNode.h"
#include "game/map/path.h"
#include "game/scenes/mapscene/groundcache.h"
#include "game/scenes/mapscene/supertile.h"
#include "mapscene_test_support.h"

using namespace cocos2d;
using game::scenes::mapscene::GroundCache;
using game::scenes::mapscene::SuperTile;

namespace maptest {
namespace {

using GroundCacheTest = OnBothWindows<MapSceneTest>;

TEST_P(GroundCacheTest, FramesThroughTheCacheShowWhatTheTilesDraw)
{
    game::GameInstance* g = newGame(96, 96);
    game::map::TileMap* map = g->getTileMap();
    map->setTileGrounds(44, 42, 8, 7, &kelmora::grounds::water, 0);
    map->buildStreet(tileRow(36, 54, 52), &kelmora::streets::dirt);
    ASSERT_TRUE(zkutil::loadSpriteSheet("images/objects/objects_summer", zkutil::SpriteSheetFlag_PngNames));
    show(g);
    const CCPoint centre = layer->tileToNodePosition(48, 46);
    layer->setPosition(
        CCPoint(std::floor(winSize().width / 2 - centre.x), std::floor(winSize().height / 2 - centre.y)));
    frames(30, 1.0 / 60);
    const CCPoint start = layer->getPosition();
    // A sprite of the ambient batches of a super tile in view goes.
    auto hideASparkle = [this] {
        for (SuperTile* t : layer->getSuperTiles()) {
            CCArray* parts = t->getParent() ? t->getChildren() : nullptr;
            for (unsigned j = 0; parts && j < parts->count(); ++j) {
                auto* ambient = dynamic_cast<CCSpriteBatchNode*>(parts->objectAtIndex(j));
                if (!ambient || ambient->getChildrenCount() == 0) continue;
                static_cast<CCNode*>(ambient->getChildren()->objectAtIndex(0))->setIsVisible(false);
                return;
            }
        }
        ADD_FAILURE() << "no ambient sprite in view";
    };

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"still", [] {}},
        {"still again", [] {}},
        {"a street built in view", [&] { map->buildStreet(tileRow(38, 50, 40), &kelmora::streets::stone); }},
        {"a sparkle hidden", [&] { hideASparkle(); }},
        {"a street torn down", [&] { map->removeStreet(44, 40); }},
        {"panned by whole points", [&] { layer->setPosition(CCPoint(start.x - 37, start.y + 12)); }},
        {"still after the pan", [] {}},
        {"between pixels", [&] { layer->setPosition(CCPoint(start.x + 0.37f, start.y - 0.61f)); }},
        {"still between pixels", [] {}},
        {"zoomed", [&] { layer->setZoom(0.8f); }},
        {"still zoomed", [] {}},
        {"back",
         [&] {
             layer->setZoom(1.0f);
             layer->setPosition(start);
         }},
        {"still back", [] {}},
    };
    const GroundCache::Counts before = GroundCache::counts();
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Two frames each: one finds the change (or a moved camera), the next reuses the texture.
        for (int f = 0; f < 2; ++f) {
            frame(1.0 / 60);
            const CCPoint at = layer->getPosition();
            const std::vector<unsigned char> cached = testsupport::captureFrame();
            GroundCache::setEnabled(false);
            frame(0);
            const std::vector<unsigned char> drawn = testsupport::captureFrame();
            GroundCache::setEnabled(true);
            // The camera rests inside its limits: both frames show the same view.
            ASSERT_EQ(at.x, layer->getPosition().x);
            ASSERT_EQ(at.y, layer->getPosition().y);
            ASSERT_EQ(drawn.size(), cached.size());
            size_t differing = 0;
            for (size_t i = 0; i < drawn.size(); i += 4) differing += std::memcmp(&drawn[i], &cached[i], 4) != 0;
            EXPECT_EQ(0u, differing) << "frame " << f;
        }
    }
    keepCapture(GetParam() ? "mapscene_ground_cache_2x" : "mapscene_ground_cache");
    GroundCache::Counts const& after = GroundCache::counts();
    // The cache took part: frames copied it, drew only rectangles of it again, and filled it
    // after each move of the camera.
    EXPECT_GT(after.reused, before.reused + steps.size() / 2);
    EXPECT_GT(after.rects, before.rects);
    EXPECT_GE(after.filled, before.filled + 4);
    // Water and sparkles animate in a part of the window only.
    const long window = static_cast<long>(CCHeadlessGL::width()) * CCHeadlessGL::height();
    EXPECT_LT(static_cast<long>(after.rectPixels - before.rectPixels) / std::max(1u, after.rects - before.rects),
              window / 4);
}

INSTANTIATE_TEST_SUITE_P(Windows, GroundCacheTest, testing::Bool(), [](testing::TestParamInfo<bool> const& param) {
    return std::string(param.param ? "TwoPixelsAPoint" : "OnePixelAPoint");
});

TEST(GroundCacheRects, OverlappingRectanglesMergeUntilNoneOverlap)
{
    using R = GroundCache::PixelRect;
    struct Case {
        const char* what;
        std::vector<R> in;
        std::vector<R> out;
    };
    const std::vector<Case> cases = {
        {"apart stay apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"touching edges stay apart", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {"overlapping merge", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        // The merged box reaches a third one neither reached alone.
        {"a merge that reaches further", {{0, 0, 10, 10}, {8, 8, 20, 20}, {18, 0, 25, 7}}, {{0, 0, 25, 20}}},
        {"empty ones go", {{5, 5, 5, 9}, {0, 0, 3, 3}}, {{0, 0, 3, 3}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<R> rects = c.in;
        GroundCache::mergeRects(&rects);
        ASSERT_EQ(c.out.size(), rects.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(c.out[i].x0, rects[i].x0);
            EXPECT_EQ(c.out[i].y0, rects[i].y0);
            EXPECT_EQ(c.out[i].x1, rects[i].x1);
            EXPECT_EQ(c.out[i].y1, rects[i].y1);
        }
    }
}

}  // namespace
}  // namespace maptest
