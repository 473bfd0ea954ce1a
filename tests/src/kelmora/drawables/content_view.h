#pragma once
// A content town on a headless screen with the generated bundle, its objects drawn by the
// installed drawables; captures are kept under KELMORA_CAPTURE_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../job_town.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawable.h"
#include "gl_test_support.h"
#include "kelmora/drawables/content_drawables.h"

using namespace cocos2d;
using game::drawables::Drawable;
using game::map::Building;
using game::map::Unit;

// A content town on a headless screen, its objects drawn by the installed drawables.
class ContentView : public jobtest::JobTown {
protected:
    void SetUp() override
    {
        CCEGLViewFrame f;
        f.widthInPoints = 480;
        f.heightInPoints = 320;
        f.screenScale = 1.f;
        f.isTablet = false;
        CCEGLView::sharedOpenGLView().setFrame(f);
        ASSERT_TRUE(CCHeadlessGL::init(480, 320));
        CCGLRenderer::install();
        clock = std::make_unique<testsupport::FakeClock>();
        director = testsupport::startDirector();
        director->setProjection(kCCDirectorProjection2D);
        director->setDepthTest(false);
        CCFileUtils::setResourcePath(KELMORA_BUNDLE_DIR "/");
        for (const char* sheet :
             {"images/buildings/buildings", "images/buildings/buildings_decay", "images/buildings/buildings_snow",
              "images/chars/townies", "images/fx/fx", "images/hud/hud", "images/objects/objects_summer"}) {
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
                (std::string(sheet) + ".plist").c_str());
        }
        kelmora::installDrawables();
        scene = CCScene::node();
        scene->addChild(CCLayerColor::layerWithColor(ccc4(40, 90, 40, 255)), -1);
        layer = CCLayer::node();
        scene->addChild(layer);
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override
    {
        endGame();
        kelmora::uninstallDrawables();
        testsupport::resetEngine();
        CCAnimationCache::purgeSharedAnimationCache();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCGLRenderer::uninstall();
    }

    void frame(double dt) { testsupport::runFrame(*clock, dt); }
    // Adds the object's root node to the layer (as the map layer would).
    Drawable* show(game::map::MapObject* object)
    {
        Drawable* d = Drawable::of(object);
        if (d && !d->getRootNode()->getParent()) {
            layer->addChild(d->getRootNode(), d->getZOrder());
        }
        return d;
    }
    // Moves the layer so that the point of the layer shows at the centre of the screen.
    void centreOn(CCPoint const& p) { layer->setPosition(CCPoint(240 - p.x, 160 - p.y)); }
    std::string keepCapture(std::string const& name)
    {
        const std::string folder = KELMORA_CAPTURE_DIR;
        EXPECT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
        const std::vector<unsigned char> px = testsupport::captureFrame();
        const std::string path = folder + "/" + name;
        ccWritePNG(path, CCHeadlessGL::width(), CCHeadlessGL::height(), px.data());
        return path;
    }
    game::map::Bullet* arrowOnMap() const
    {
        for (game::map::MapObject* o : map->getObjects()) {
            if (game::map::Bullet* bullet = dynamic_cast<game::map::Bullet*>(o)) return bullet;
        }
        return nullptr;
    }

    std::unique_ptr<testsupport::FakeClock> clock;
    CCDirector* director = nullptr;
    CCScene* scene = nullptr;
    CCLayer* layer = nullptr;
};
