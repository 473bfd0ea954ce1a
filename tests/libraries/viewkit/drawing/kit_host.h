#pragma once
// The kit's drawing tests' host: a director with a grey scene over a layer that logs the taps
// reaching the game, the kit installed, runs through the headless host with a script, and
// probes of the captures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCHost.h"
#include "cocos2d.h"
#include "engine_test_support.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vk/animation.h"
#include "vk/drawing/window_node.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace vkdraw {

// Taps that reach the game: a layer under every view of the kit.
class GameLayer : public cocos2d::CCLayer {
public:
    explicit GameLayer(std::vector<std::string>& log) : m_log(log) {}
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent*) override
    {
        cocos2d::CCPoint const p = cocos2d::CCDirector::sharedDirector()->convertToGL(touch->locationInView());
        char line[48];
        std::snprintf(line, sizeof(line), "game %.0f %.0f", p.x, p.y);
        m_log.push_back(line);
        return true;
    }
    void registerWithTouchDispatcher() override
    {
        cocos2d::CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, 0, true);
    }

private:
    std::vector<std::string>& m_log;
};

// A director, a grey scene with the game layer, and the kit installed; `build` adds views.
class KitApp : public testsupport::TestApplication {
public:
    std::vector<std::string> log;
    std::function<void(vk::Window*)> build;

    bool applicationDidFinishLaunching() override
    {
        cocos2d::CCDirector* d = cocos2d::CCDirector::sharedDirector();
        d->setOpenGLView(&cocos2d::CCEGLView::sharedOpenGLView());
        d->setProjection(cocos2d::kCCDirectorProjection2D);
        d->setDepthTest(false);
        cocos2d::CCScene* scene = cocos2d::CCScene::node();
        scene->addChild(cocos2d::CCLayerColor::layerWithColor(cocos2d::ccc4(200, 200, 200, 255)));
        auto* game = new GameLayer(log);
        game->init();
        game->setIsTouchEnabled(true);
        scene->addChild(game);
        game->release();
        vk::drawing::WindowNode* node = vk::drawing::WindowNode::install();
        if (build) build(node->window());
        d->runWithScene(scene);
        return true;
    }
};

class KitHost : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean()
    {
        vk::drawing::WindowNode::uninstall();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        testsupport::resetEngine();
        cocos2d::CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        cocos2d::CCTextureCache::purgeSharedTextureCache();
        cocos2d::CCGLRenderer::uninstall();
        platform::reset();
    }
    // Runs the app headless on a device with the script; `observe` runs after each frame.
    int run(KitApp& app, const std::string& device, const std::string& script, int frames,
            std::function<void(int)> observe = {})
    {
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(device)));
        cocos2d::CCHostOptions o;
        o.headless = true;
        o.device = device;
        o.frames = frames;
        o.resourcePath = KELMORA_BUNDLE_DIR;
        o.writablePath = dir.file("data");
        cocos2d::CCHost host(o);
        cocos2d::CCInputScript s;
        std::string error;
        EXPECT_TRUE(s.parse(script, &error)) << error;
        host.setScript(s);
        if (observe) host.setFrameObserver(observe);
        return host.run(app);
    }
    testsupport::TempDir dir;
};

// KELMORA_KEEP_CAPTURES=FOLDER keeps a copy of each capture, to look at.
inline void keepCapture(const std::string& file)
{
    if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
        std::string const name = file.substr(file.rfind('/') + 1);
        std::string const copy = std::string(keep) + "/" + name;
        std::ofstream(copy, std::ios::binary) << testsupport::readFile(file);
    }
}

struct Probe {
    std::vector<unsigned char> px;
    int w = 0, h = 0;
    bool load(const std::string& path)
    {
        cocos2d::CCImage image;
        if (!image.initWithImageFile(path.c_str())) return false;
        w = image.getWidth();
        h = image.getHeight();
        px.assign(image.getData(), image.getData() + image.getDataLen());
        return image.hasAlpha();
    }
    // x, y: pixels from the top left.
    const unsigned char* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

}  // namespace vkdraw
