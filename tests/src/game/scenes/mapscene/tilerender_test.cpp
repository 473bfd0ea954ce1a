// Tile rendering: one draw call per visible batch of one sheet, a call for each run of one
// sheet where a batch shows both, animated pieces uploaded alone, and no GL buffers for super
// tiles out of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "game/map/path.h"
#include "game/scenes/mapscene/supertile.h"
#include "game/scenes/mapscene/tilemapbatchnode.h"
#include "mapscene_test_support.h"
#include "util/texture_lists.h"

using namespace cocos2d;
using game::scenes::mapscene::SuperTile;
using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileMapBatchNode;

namespace maptest {
namespace {

TEST_F(MapSceneTest, EachVisibleBatchIsOneDrawCallAndOffScreenTilesHoldNoBuffers)
{
    show(newGame(64, 64));
    frame(1.0 / 60);
    int batches = 0, visible = 0, hidden = 0;
    for (SuperTile* t : layer->getSuperTiles()) {
        if (t->getParent()) {
            ++visible;
            batches += (t->countGroundPieces() > 0) + (t->countStreetPieces() > 0);
            EXPECT_EQ(t->countGroundPieces() > 0, t->hasBuffers());
        } else {
            ++hidden;
            EXPECT_FALSE(t->hasBuffers());
        }
    }
    EXPECT_GT(visible, 0);
    EXPECT_GT(hidden, 0);
    // The layer alone: its batches and the cloud shadows (single sprites).
    int clouds = 0;
    CCArray* children = layer->getChildren();
    for (unsigned i = 0; i < children->count(); ++i) {
        clouds += dynamic_cast<CCSprite*>(static_cast<CCNode*>(children->objectAtIndex(i))) ? 1 : 0;
    }
    ccResetDrawCallCount();
    layer->visit();
    EXPECT_EQ(static_cast<unsigned>(batches + clouds), ccDrawCallCount());

    // Panning far away gives the buffers of the tiles left behind back.
    std::vector<SuperTile*> wereVisible;
    for (SuperTile* t : layer->getSuperTiles()) {
        if (t->getParent()) wereVisible.push_back(t);
    }
    layer->setPosition(CCPoint(layer->getMinX(), layer->getMinY()));
    frame(1.0 / 60);
    int kept = 0;
    for (SuperTile* t : wereVisible) kept += (!t->getParent() && t->hasBuffers()) ? 1 : 0;
    EXPECT_EQ(0, kept);
}

TEST_F(MapSceneTest, BothTileSheetsDrawWithoutATraceOfTheOther)
{
    game::GameInstance* g = newGame(40, 40);
    g->getTileMap()->buildStreet(tileRow(14, 26, 20), &kelmora::streets::dirt);
    show(g);
    const CCPoint street = layer->convertToWorldSpace(layer->tileToNodePosition(20, 20));
    const CCPoint grass = layer->convertToWorldSpace(layer->tileToNodePosition(20, 25));
    frame(1.0 / 60);
    keepCapture("mapscene_two_sheets");
    const testsupport::Rgba s = at(street.x, street.y + 4);
    const testsupport::Rgba k = at(grass.x, grass.y + 4);
    // Grass from the first sheet is green, the dirt street of the second brown, and neither
    // is brightened or tinted by the other sheet's texels.
    EXPECT_GT(k.g, k.r + 30) << k;
    EXPECT_GT(k.g, k.b + 30) << k;
    EXPECT_GT(s.r, s.g) << s;
    EXPECT_GT(s.r, s.b + 30) << s;
    EXPECT_LT(k.r + k.g + k.b, 3 * 200) << k;
}

// Every piece of the batch alone with its own sheet (modulated by white), in its order.
void drawPiecesAlone(TileMapBatchNode* batch, std::vector<CCTexture2D*> const& sheets)
{
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    for (game::scenes::mapscene::TileQuad const& q : batch->getQuads()) {
        bool second = false;
        for (auto const& v : q.v) second = second || v.u1 != 0 || v.v1 != 0;
        ccGLBindTexture2D(sheets.at(second ? 1 : 0)->getName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glVertexPointer(2, GL_FLOAT, sizeof(q.v[0]), &q.v[0].x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(q.v[0]), second ? &q.v[0].u1 : &q.v[0].u0);
        const GLushort indices[] = {0, 1, 2, 3, 2, 1};
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    }
    glEnableClientState(GL_COLOR_ARRAY);
}

// The layer's super tiles as they draw themselves, or every piece alone with its own sheet
// (modulated by white), in the same order; their ambient sprites hidden.
std::vector<unsigned char> drawnTiles(TileMapLayer* layer, bool pieceByPiece)
{
    std::vector<CCTexture2D*> sheets;
    for (TextureListEntry const& image : getTilesetImages(layer->getTileMap()->getGame()->getTheme())) {
        sheets.push_back(CCTextureCache::sharedTextureCache()->addImage((image.first + ".png").c_str()));
    }
    CCRenderer* r = CCRenderer::current();
    r->clear();
    r->pushMatrix();
    r->enableDefaultStates();
    layer->transform();
    CCArray* children = layer->getChildren();
    for (unsigned i = 0; i < children->count(); ++i) {
        auto* t = dynamic_cast<SuperTile*>(children->objectAtIndex(i));
        if (!t) continue;
        CCArray* parts = t->getChildren();
        for (unsigned j = 0; parts && j < parts->count(); ++j) {
            if (auto* ambient = dynamic_cast<CCSpriteBatchNode*>(parts->objectAtIndex(j))) ambient->setIsVisible(false);
        }
        if (!pieceByPiece) {
            t->visit();
            continue;
        }
        for (TileMapBatchNode* batch : {t->countGroundPieces() ? t->getGroundBatch() : nullptr,
                                        t->countStreetPieces() ? t->getStreetBatch() : nullptr}) {
            if (batch) drawPiecesAlone(batch, sheets);
        }
    }
    r->disableDefaultStates();
    r->popMatrix();
    glFinish();
    return testsupport::captureFrame();
}

// Every piece alone, linearly sampled, draws what the batches draw: both themes, unscaled on
// whole points and on half points, between pixels and zoomed; on a window of one pixel a point,
// and of two, where the tile art's texels land one a pixel and the batches unscaled on whole
// pixels sample nearest.
using SuperTilePixelsTest = OnBothWindows<MapSceneTest>;

TEST_P(SuperTilePixelsTest, SuperTilesDrawTheSamePixelsAsEveryPieceAlone)
{
    const bool texelPerPixel = GetParam();
    for (game::Theme const* theme : {static_cast<game::Theme const*>(&kelmora::themes::summer),
                                     static_cast<game::Theme const*>(&kelmora::themes::winter)}) {
        SCOPED_TRACE(theme->getId());
        game::GameInstance* g = newGame(40, 40);
        g->setTheme(theme);
        // A lake with its shores, streets of both kinds crossing the grass, a hill with its
        // slopes, earth and a canyon: still ground tiles draw only their outlines, and
        // their art must show whole all the same.
        game::map::TileMap* map = g->getTileMap();
        map->setTileGrounds(22, 14, 6, 5, &kelmora::grounds::water, 0);
        map->buildStreet(tileRow(10, 30, 20), &kelmora::streets::dirt);
        map->buildStreet(tileRow(10, 30, 23), &kelmora::streets::stone);
        map->setTileHeights(12, 10, 5, 4, 0.5f);
        map->setTileGrounds(14, 26, 4, 3, &kelmora::grounds::earth, 0);
        map->setTileGrounds(20, 26, 3, 3, &kelmora::grounds::canyon, 0);
        map->setTileGrounds(24, 27, 2, 2, &kelmora::grounds::rock, 0);
        show(g);
        frame(1.0 / 60);
        int streets = 0, pieces = 0, outlined = 0;
        for (SuperTile* t : layer->getSuperTiles()) {
            if (!t->getParent()) continue;
            streets += t->countStreetPieces();
            if (!t->countGroundPieces()) continue;
            TileMapBatchNode* ground = t->getGroundBatch();
            pieces += ground->getQuadCount();
            // Rectangles are two triangles, outlines more.
            outlined += static_cast<int>(ground->getIndices().size() / 3) - 2 * ground->getQuadCount();
        }
        EXPECT_GT(streets, 20);
        EXPECT_GT(outlined, 2 * pieces) << "ground tiles draw their outlines";

        // Unscaled on whole points (outlines), on half points (whole pixels of a window of
        // two pixels a point), then between pixels and at the zoom limits and between them
        // (rectangles).
        const CCPoint whole(std::floor(layer->getPosition().x), std::floor(layer->getPosition().y));
        int step = 0;
        for (float zoom : {1.f, 1.f, 1.f, TileMapLayer::kMinZoom, 0.8f, TileMapLayer::kMaxZoom}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", step " << step);
            layer->setScale(zoom);
            layer->setPosition(step == 0   ? whole
                               : step == 1 ? CCPoint(whole.x + 0.5f, whole.y - 0.5f)
                                           : CCPoint(whole.x + 0.37f, whole.y - 0.61f));
            const std::vector<unsigned char> batched = drawnTiles(layer, false);
            int outlines = 0, nearest = 0, batches = 0;
            for (SuperTile* t : layer->getSuperTiles()) {
                if (!t->getParent()) continue;
                for (TileMapBatchNode* batch : {t->countGroundPieces() ? t->getGroundBatch() : nullptr,
                                                t->countStreetPieces() ? t->getStreetBatch() : nullptr}) {
                    if (!batch) continue;
                    ++batches;
                    outlines += batch == t->getGroundBatch() && batch->drewOutlines() ? 1 : 0;
                    nearest += batch->drewNearest() ? 1 : 0;
                }
            }

            int grounds = 0;
            for (SuperTile* t : layer->getSuperTiles()) grounds += t->getParent() && t->countGroundPieces() ? 1 : 0;
            EXPECT_EQ(step == 0 ? grounds : 0, outlines);
            EXPECT_EQ(texelPerPixel && step <= 1 ? batches : 0, nearest);
            // Whatever the batches sampled, the sheets are left filtering linearly for the
            // sprites that show them elsewhere (construction sites).
            for (TextureListEntry const& image : getTilesetImages(theme)) {
                ccGLBindTexture2D(
                    CCTextureCache::sharedTextureCache()->addImage((image.first + ".png").c_str())->getName());
                GLint minFilter = 0, magFilter = 0;
                glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
                EXPECT_EQ(GL_LINEAR, minFilter) << image.first;
                EXPECT_EQ(GL_LINEAR, magFilter) << image.first;
            }
            if (step == 0) {
                keepCapture(std::string(texelPerPixel ? "mapscene_super_tiles_2x_" : "mapscene_super_tiles_") +
                            theme->getId());
            }
            const std::vector<unsigned char> alone = drawnTiles(layer, true);
            ASSERT_EQ(alone.size(), batched.size());
            size_t differing = 0, ground = 0;
            for (size_t i = 0; i < alone.size(); i += 4) {
                differing += std::memcmp(&alone[i], &batched[i], 4) != 0 ? 1 : 0;
                ground += batched[i] + batched[i + 1] + batched[i + 2] != 0 ? 1 : 0;
            }
            EXPECT_EQ(0u, differing) << "pixels differ";
            EXPECT_GT(ground, alone.size() / 16) << "the tiles cover the window";
            ++step;
        }

        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
        scene->release();
        scene = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, SuperTilePixelsTest, testing::Bool(), [](testing::TestParamInfo<bool> const& param) {
    return std::string(param.param ? "TwoPixelsAPoint" : "OnePixelAPoint");
});

// A batch whose pieces switch sheets draws a call for each run of one sheet, and the same
// pixels as every piece alone: overlapping pieces blend in the order added, whole pixels
// (outlines) and between pixels (rectangles).
TEST_F(MapSceneTest, PiecesOfBothSheetsInOneBatchBlendInTheirOrder)
{
    show(newGame(40, 40));
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCSpriteFrame* grass = cache->spriteFrameByName("tile_1x1_g_0_0_00.png");
    CCSpriteFrame* street = cache->spriteFrameByName("street_1x1_g_00000001_0_s.png");
    ASSERT_TRUE(grass && street);
    ASSERT_NE(grass->getTexture(), street->getTexture());
    const std::vector<CCTexture2D*> sheets = {grass->getTexture(), street->getTexture()};
    TileFrame onFirst, onSecond;
    onFirst.setSpriteFrame(0, grass);
    onSecond.setSpriteFrame(0, street);
    TileMapBatchNode* batch = TileMapBatchNode::create(sheets, 16);
    batch->retain();
    // First, second, second, first, second, first: five runs, each piece half over the last.
    const TileFrame* order[] = {&onFirst, &onSecond, &onSecond, &onFirst, &onSecond, &onFirst};
    for (int i = 0; i < 6; ++i) {
        batch->addTileFrame(const_cast<TileFrame*>(order[i]), CCPoint(100.0f + 20 * i, 100.0f + 8 * (i % 2)), 0);
    }
    CCRenderer* r = CCRenderer::current();
    for (CCPoint at : {CCPoint(0, 0), CCPoint(0.37f, -0.61f)}) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
        batch->setPosition(at);
        std::vector<unsigned char> pictures[2];
        for (int alone = 0; alone < 2; ++alone) {
            r->clear();
            r->pushMatrix();
            r->enableDefaultStates();
            if (alone) {
                batch->transform();
                drawPiecesAlone(batch, sheets);
            } else {
                batch->visit();
            }
            r->disableDefaultStates();
            r->popMatrix();
            glFinish();
            pictures[alone] = testsupport::captureFrame();
        }
        EXPECT_EQ(5, batch->getLastDrawCalls());
        EXPECT_EQ(at.x == 0, batch->drewOutlines());
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < pictures[0].size(); i += 4) {
            differing += std::memcmp(&pictures[0][i], &pictures[1][i], 4) != 0 ? 1 : 0;
            drawn += pictures[0][i] + pictures[0][i + 1] + pictures[0][i + 2] != 0 ? 1 : 0;
        }
        EXPECT_EQ(0u, differing) << "pixels differ";
        EXPECT_GT(drawn, 1000u) << "the pieces show";
    }
    batch->release();
}

TEST_F(MapSceneTest, AnAnimationStepUploadsOnlyItsQuad)
{
    show(newGame(40, 40));
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCSpriteFrame* a = cache->spriteFrameByName("tile_1x1_g_0_0_00.png");
    CCSpriteFrame* b = cache->spriteFrameByName("tile_1x1_w_0_0_00.png");
    ASSERT_TRUE(a && b);
    TileFrame still, animated;
    still.setSpriteFrame(0, a);
    animated.setSpriteFrame(0, a);
    animated.setSpriteFrame(1, b);
    animated.frameDelay = 0.25f;
    game::scenes::mapscene::TileQuadCache quads;
    TileMapBatchNode* batch = TileMapBatchNode::create({a->getTexture()}, 16);
    batch->setQuadCache(&quads);
    for (int i = 0; i < 8; ++i) batch->addTileFrame(&still, CCPoint(40.0f * i, 40), 0);
    batch->addTileFrame(&animated, CCPoint(100, 100), 0);
    batch->addTileFrame(&still, CCPoint(140, 100), 0);
    TileMapBatchNode::UploadCounts& counts = TileMapBatchNode::uploadCounts();
    counts = TileMapBatchNode::UploadCounts();
    batch->visit();
    EXPECT_EQ(1u, counts.fullUploads);
    EXPECT_TRUE(batch->hasBuffers());
    const game::scenes::mapscene::TileQuad before = batch->getQuads()[8];
    batch->animate(0.3f);  // the second picture
    batch->visit();
    EXPECT_EQ(1u, counts.fullUploads);
    EXPECT_EQ(1u, counts.partialUploads);
    // Its rectangle among the outlines and among the quads.
    EXPECT_EQ(2u * 96u, counts.partialBytes);
    EXPECT_NE(before.v[0].u0, batch->getQuads()[8].v[0].u0);
    EXPECT_EQ(before.v[0].x, batch->getQuads()[8].v[0].x);  // in place
    batch->visit();                                         // nothing changed: nothing uploaded
    EXPECT_EQ(1u, counts.partialUploads);
    batch->invalidate();
    batch->visit();
    EXPECT_EQ(2u, counts.fullUploads);
    batch->setActive(false);
    EXPECT_FALSE(batch->hasBuffers());
}

TEST(TileQuadFromEngineQuad, CornersInOrderAndCoordinatesInTheSheetsUnit)
{
    ccV3F_C4B_T2F_Quad engine{};
    // Corners as the engine orders them: top left, bottom left, top right, bottom right.
    auto corner = [](ccV3F_C4B_T2F& c, float x, float y, float u, float v) {
        c.vertices = ccVertex3F{x, y, 7};
        c.texCoords = ccTex2F{u, v};
    };
    corner(engine.tl, 0, 20, 0.1f, 0.2f);
    corner(engine.bl, 0, 0, 0.1f, 0.6f);
    corner(engine.tr, 40, 20, 0.5f, 0.2f);
    corner(engine.br, 40, 0, 0.5f, 0.6f);
    struct Corner {
        float x, y, u, v;
    };
    // Bottom left, bottom right, top left, top right.
    const Corner expected[4] = {{0, 0, 0.1f, 0.6f}, {40, 0, 0.5f, 0.6f}, {0, 20, 0.1f, 0.2f}, {40, 20, 0.5f, 0.2f}};
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const game::scenes::mapscene::TileQuad q = TileMapBatchNode::quadFromCC(engine, index);
        for (int i = 0; i < 4; ++i) {
            game::scenes::mapscene::TileVertex const& v = q.v[i];
            EXPECT_EQ(expected[i].x, v.x);
            EXPECT_EQ(expected[i].y, v.y);
            EXPECT_EQ(expected[i].u, index == 0 ? v.u0 : v.u1);
            EXPECT_EQ(expected[i].v, index == 0 ? v.v0 : v.v1);
            EXPECT_EQ(0.0f, index == 0 ? v.u1 : v.u0);
            EXPECT_EQ(0.0f, index == 0 ? v.v1 : v.v0);
        }
    }
}

TEST_F(MapSceneTest, TheGroundBatchOfASheetAndPiecesAddedWithTheMap)
{
    game::GameInstance* g = newGame(40, 40);
    show(g);
    SuperTile* tile = layer->getSuperTileFor(20, 20);
    ASSERT_TRUE(tile);
    CCSpriteFrame* a = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("tile_1x1_g_0_0_00.png");
    ASSERT_TRUE(a);
    // One ground batch serves both sheets.
    EXPECT_EQ(tile->getGroundBatch(), tile->getGroundBatch(a->getTexture()));
    EXPECT_EQ(tile->getGroundBatch(), tile->getGroundBatch(nullptr));

    TileFrame still;
    still.setSpriteFrame(0, a);
    TileMapBatchNode* withMap = TileMapBatchNode::create({a->getTexture()}, 4);
    TileMapBatchNode* without = TileMapBatchNode::create({a->getTexture()}, 4);
    withMap->addTileFrame(&still, g->getTileMap(), CCPoint(30, 50), 3);
    without->addTileFrame(&still, CCPoint(30, 50), 3);
    ASSERT_EQ(1, withMap->getQuadCount());
    ASSERT_EQ(1, without->getQuadCount());
    EXPECT_EQ(0,
              std::memcmp(&withMap->getQuads()[0], &without->getQuads()[0], sizeof(game::scenes::mapscene::TileQuad)));
    EXPECT_EQ(withMap->getVertices().size(), without->getVertices().size());
}

}  // namespace
}  // namespace maptest

namespace maptest {
namespace {

TEST_F(MapSceneTest, AmbientObjectsOfTheThemeShowOnTheirTiles)
{
    game::GameInstance* g = newGame(40, 40);
    game::map::AmbientObject const* tuft = nullptr;
    for (game::map::AmbientObject const& o : kelmora::ambient::objects) {
        if (o.getFrameName(&kelmora::themes::summer) == "ambient_1x1_grass_00") tuft = &o;
    }
    ASSERT_NE(nullptr, tuft);
    ASSERT_TRUE(g->getTileMap()->addAmbientObject(20, 20, tuft));
    // The object sheet of the theme, as the loading scene has it.
    ASSERT_TRUE(zkutil::loadSpriteSheet("images/objects/objects_summer", zkutil::SpriteSheetFlag_PngNames));
    show(g);
    EXPECT_EQ(1, layer->getSuperTileFor(20, 20)->countAmbientSprites());
    int others = 0;
    for (SuperTile* t : layer->getSuperTiles())
        others += t == layer->getSuperTileFor(20, 20) ? 0 : t->countAmbientSprites();
    EXPECT_EQ(0, others);
}

}  // namespace
}  // namespace maptest

namespace maptest {
namespace {

int sparkles(TileMapLayer* l)
{
    int n = 0;
    for (SuperTile* t : l->getSuperTiles()) n += t->countSparkles();
    return n;
}

TEST_F(MapSceneTest, WaterSparklesAndAnimatedWaterAreAllThatMoves)
{
    game::GameInstance* g = newGame(40, 40);
    g->getTileMap()->setTileGrounds(14, 14, 10, 10, &kelmora::grounds::water, 0);
    ASSERT_TRUE(zkutil::loadSpriteSheet("images/objects/objects_summer", zkutil::SpriteSheetFlag_PngNames));
    show(g);
    // One list per phase, each starting a frame later than the one before.
    auto const& phases = layer->getSparkleFrames();
    ASSERT_GE(phases.size(), 2u);
    for (size_t i = 0; i < phases.size(); ++i) {
        ASSERT_EQ(phases.size(), phases[i].size());
        EXPECT_EQ(phases[0][i], phases[i][0]);
    }
    EXPECT_GT(sparkles(layer), 0);
    EXPECT_LE(sparkles(layer), 25);  // at most one on each 2 x 2 square of the lake

    // Cloud shadows drift over everything: take them away for the comparison.
    CCArray* children = layer->getChildren();
    for (unsigned i = children->count(); i-- > 0;) {
        if (CCSprite* s = dynamic_cast<CCSprite*>(static_cast<CCNode*>(children->objectAtIndex(i)))) {
            layer->removeChild(s, true);
        }
    }
    // The HUD moves of its own (the fast-forward button's star, when the HUD's sheet is in the
    // frame cache): only the map is compared.
    scene->getHudLayer()->setIsVisible(false);
    const CCPoint centre = layer->tileToNodePosition(19, 19);
    layer->setPosition(CCPoint(winSize().width / 2 - centre.x, winSize().height / 2 - centre.y));
    advance(4.0, 1.0 / 60);  // the camera settles inside its limits
    keepCapture("mapscene_sparkles");
    const std::vector<unsigned char> before = testsupport::captureFrame();
    advance(0.5, 1.0 / 60);
    const std::vector<unsigned char> after = testsupport::captureFrame();
    keepCapture("mapscene_sparkles_later");
    // The lake's diamond on screen (y down), a tile wider on each side.
    const CCPoint top = viewOf(layer->tileToNodePosition(13, 13));
    const CCPoint bottom = viewOf(layer->tileToNodePosition(24, 24));
    const CCPoint left = viewOf(layer->tileToNodePosition(13, 24));
    const CCPoint right = viewOf(layer->tileToNodePosition(24, 13));
    const float s = CCEGLView::sharedOpenGLView().getDesignScale();
    const int w = CCHeadlessGL::width();
    int inside = 0, outside = 0;
    for (size_t i = 0; i + 3 < before.size(); i += 4) {
        if (std::equal(before.begin() + i, before.begin() + i + 3, after.begin() + i)) continue;
        const float x = static_cast<float>((i / 4) % w) / s;
        const float y = static_cast<float>((i / 4) / w) / s;
        const bool inLake = x >= left.x && x <= right.x && y >= top.y - 16 && y <= bottom.y;
        (inLake ? inside : outside) += 1;
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(0, outside);
}

TEST_F(MapSceneTest, NoSparklesOffTheWater)
{
    ASSERT_TRUE(zkutil::loadSpriteSheet("images/objects/objects_summer", zkutil::SpriteSheetFlag_PngNames));
    show(newGame(40, 40));
    EXPECT_FALSE(layer->getSparkleFrames().empty());
    EXPECT_EQ(0, sparkles(layer));
}

}  // namespace
}  // namespace maptest
