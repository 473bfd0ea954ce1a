// A scene of sprites from a generated sheet, drawn headlessly on a phone and a tablet.
#include <gtest/gtest.h>

#include "gl_test_support.h"

using namespace cocos2d;
using testsupport::colorNear;
using testsupport::Rgba;

namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kYellow{255, 255, 0, 255};
const Rgba kClear{0, 0, 0, 0};
const Rgba kBlack{0, 0, 0, 255};

// A 64x64 sheet: "red.png" 16x16 at (0,0); "rot.png" a 16x8 frame (left half green, right
// half blue) stored turned clockwise at (16,0); "trim.png" a 32x32 image trimmed to the
// 16x16 yellow square at (32,0), its centre 4 px right of and 4 px above the image's centre.
Rgba sheetPixel(int x, int y)
{
    if (x < 16 && y < 16) return kRed;
    if (x >= 16 && x < 24 && y < 16) return y < 8 ? kGreen : kBlue;
    if (x >= 32 && x < 48 && y < 16) return kYellow;
    return kClear;
}

const char* kSheetPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>red.png</key><dict>
    <key>frame</key><string>{{0,0},{16,16}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>
  <key>rot.png</key><dict>
    <key>frame</key><string>{{16,0},{16,8}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><true/><key>sourceSize</key><string>{16,8}</string></dict>
  <key>trim.png</key><dict>
    <key>frame</key><string>{{32,0},{16,16}}</string><key>offset</key><string>{4,4}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{32,32}</string></dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer>
  <key>textureFileName</key><string>sheet.png</string></dict>
</dict></plist>)";

struct Screen {
    const char* name;
    float width, height;
    bool tablet;
};

class SheetSceneTest : public testsupport::SceneGLTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        const Screen& s = GetParam();
        startScreen(s.width, s.height, s.tablet);
        testsupport::writeTestPNG(dir, "sheet.png", 64, 64, sheetPixel);
        dir.write("sheet.plist", kSheetPlist);
        CCFileUtils::setResourcePath(dir.path() + "/");
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("sheet.plist");
    }

    // Layer, three loose sprites (bottom row) and a batch of three (top row).
    CCScene* buildScene()
    {
        CCScene* scene = CCScene::node();
        if (CCLayerColor* bg = CCLayerColor::layerWithColor(ccc4(40, 40, 40, 255))) scene->addChild(bg, -1);
        const char* names[] = {"red.png", "rot.png", "trim.png"};
        const CCTexture2D* sheet = CCTextureCache::sharedTextureCache()->textureForKey("sheet.png");
        CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(const_cast<CCTexture2D*>(sheet), 3);
        scene->addChild(batch);
        for (int i = 0; i < 3; ++i) {
            CCSprite* loose = CCSprite::spriteWithSpriteFrameName(names[i]);
            loose->setPosition(CCPoint(100.f + 100.f * i, 100.f));
            scene->addChild(loose);
            CCSprite* batched = CCSprite::spriteWithSpriteFrameName(names[i]);
            batched->setPosition(CCPoint(100.f + 100.f * i, 220.f));
            batch->addChild(batched);
        }
        return scene;
    }

    void expectSprites(float y, const Rgba& background)
    {
        // Untrimmed frame: colour at its centre, background beside it.
        EXPECT_TRUE(colorNear(at(100, y), kRed)) << y;
        EXPECT_TRUE(colorNear(at(100 + 12, y), background)) << y;
        // Rotated frame shows upright: green left, blue right, 8 high.
        EXPECT_TRUE(colorNear(at(200 - 4, y), kGreen)) << y;
        EXPECT_TRUE(colorNear(at(200 + 4, y), kBlue)) << y;
        EXPECT_TRUE(colorNear(at(200, y + 6), background)) << y;
        // Trimmed frame: the square spans (-4..12) around the sprite's centre.
        EXPECT_TRUE(colorNear(at(300, y), kYellow)) << y;
        EXPECT_TRUE(colorNear(at(300 + 8, y + 8), kYellow)) << y;
        EXPECT_TRUE(colorNear(at(300 - 10, y - 10), background)) << y;
        // Nothing between the sprites.
        EXPECT_TRUE(colorNear(at(150, y), background)) << y;
    }

    testsupport::TempDir dir;
};

TEST_P(SheetSceneTest, SpritesAndBatchShowTheirFrames)
{
    runScene(buildScene());
    frame(0.016);
    EXPECT_EQ(320.f, winSize().height);
    const Rgba background{40, 40, 40, 255};
    expectSprites(100, background);
    expectSprites(220, background);
    EXPECT_TRUE(colorNear(at(10, 10), background));
    EXPECT_TRUE(colorNear(at(winSize().width - 2, winSize().height - 2), background));
}

TEST_P(SheetSceneTest, TwoRunsGiveIdenticalPngs)
{
    runScene(buildScene());
    frame(0.016);
    ASSERT_TRUE(CCHeadlessGL::saveFramebufferPNG(dir.file("one.png")));
    director->replaceScene(buildScene());
    frame(0.016);
    frame(0.016);
    ASSERT_TRUE(CCHeadlessGL::saveFramebufferPNG(dir.file("two.png")));
    const std::string one = testsupport::readFile(dir.file("one.png"));
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, testsupport::readFile(dir.file("two.png")));
}

INSTANTIATE_TEST_SUITE_P(Screens, SheetSceneTest,
                         ::testing::Values(Screen{"phone", 480, 320, false}, Screen{"tablet", 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

}  // namespace
