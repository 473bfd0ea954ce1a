#pragma once
// Drawables on a headless screen with the generated bundle: the interface test fixture (director,
// fake clock, recording audio) plus the building sheets, a small running game on a grass map and
// test map objects whose drawables show one sprite frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../map/building/building_test_support.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/buildingdrawable.h"
#include "game/drawables/drawable.h"
#include "ui_test_support.h"
#include "util/renderswitchnode.h"

namespace drawtest {

using game::drawables::BuildingDrawable;
using game::drawables::Drawable;

// A node of that frame, or an empty node of the given size when the bundle has no such frame.
inline cocos2d::CCNode* frameNode(std::string const& frame)
{
    if (cocos2d::CCSprite* s = cocos2d::CCSprite::spriteWithSpriteFrameName(frame.c_str())) {
        return s;
    }
    cocos2d::CCNode* n = cocos2d::CCNode::node();
    n->setContentSize(cocos2d::CCSize(32, 32));
    return n;
}

// A drawable's node: a container whose origin is the footprint's bottom centre, holding the
// frame standing on it (a 32 x 32 stand-in without the frame).
inline cocos2d::CCNode* bodyNode(std::string const& frame)
{
    cocos2d::CCNode* container = cocos2d::CCNode::node();
    cocos2d::CCNode* body = frameNode(frame);
    body->setAnchorPoint(cocos2d::CCPoint(0.5f, 0));
    body->setPosition(cocos2d::CCPoint(0, 0));
    container->addChild(body);
    return container;
}

// The frame of a node made by bodyNode.
inline cocos2d::CCSprite* bodyOf(cocos2d::CCNode* container)
{
    return dynamic_cast<cocos2d::CCSprite*>(static_cast<cocos2d::CCNode*>(container->getChildren()->objectAtIndex(0)));
}

// A drawable showing one frame.
class FrameDrawable : public Drawable {
public:
    FrameDrawable(game::map::MapObject* object, std::string frame_) : Drawable(object), frame(std::move(frame_)) {}
    static FrameDrawable* create(game::map::MapObject* object, std::string const& frame)
    {
        FrameDrawable* d = new FrameDrawable(object, frame);
        d->autorelease();
        return d;
    }

protected:
    cocos2d::CCNode* createNode() override { return bodyNode(frame); }

private:
    std::string frame;
};

// A map object of any footprint drawn by a FrameDrawable.
class Thing : public game::map::MapObject {
public:
    Thing(int w, int h, std::string frame_ = "res_wood.png") : MapObject("thing", w, h), frame(std::move(frame_)) {}
    game::map::UpdateInterval getUpdateInterval() const override { return game::map::UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return FrameDrawable::create(this, frame); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}

private:
    std::string frame;
};

// A building drawable showing the class's first frame (type id + ".0.png").
class SimpleBuildingDrawable : public BuildingDrawable {
public:
    explicit SimpleBuildingDrawable(game::map::Building* b) : BuildingDrawable(b) {}
    static SimpleBuildingDrawable* create(game::map::Building* b)
    {
        SimpleBuildingDrawable* d = new SimpleBuildingDrawable(b);
        d->autorelease();
        return d;
    }
    void updateAnimation() override { ++animationUpdates; }
    int animationUpdates = 0;

protected:
    cocos2d::CCNode* createNode() override { return bodyNode(getBuilding()->getObjectTypeId() + "_00.0.png"); }
};

// Buildings of any footprint drawn by SimpleBuildingDrawable; "building_bakery" has art.
class DrawnClass : public game::map::BuildingClass {
public:
    DrawnClass(std::string const& id, int w, int h) : BuildingClass(id, w, h, 0) {}
    game::drawables::IDrawable* createDrawable(game::map::Building* b) const override
    {
        return SimpleBuildingDrawable::create(b);
    }
};

class DrawableTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        loadSheets(
            {"images/buildings/buildings", "images/buildings/buildings_decay", "images/buildings/buildings_snow"});
        town = std::make_unique<buildingtest::Town>();
        layer = cocos2d::CCLayer::node();
        scene->addChild(layer);
    }
    void TearDown() override
    {
        town.reset();
        game::RenderSwitchNode::setRenderMask(32);
        UiTest::TearDown();
    }

    // Places a building of the class on the town's map and puts its root node into the layer.
    game::map::Building* placeShown(game::map::BuildingClass const& c, int x, int y)
    {
        game::map::Building* b = town->place(c, x, y);
        if (b) {
            layer->addChild(drawableOf(b)->getRootNode(), drawableOf(b)->getZOrder());
        }
        return b;
    }
    static BuildingDrawable* drawableOf(game::map::MapObject* object)
    {
        return dynamic_cast<BuildingDrawable*>(object->getDrawable());
    }

    // Keeps a capture of the screen in the build tree and answers its path.
    std::string keepCapture(std::string const& name)
    {
        const std::string dir = KELMORA_CAPTURE_DIR;
        std::string cmd = "mkdir -p '" + dir + "'";
        EXPECT_EQ(0, std::system(cmd.c_str()));
        const std::vector<unsigned char> px = testsupport::captureFrame();
        const std::string path = dir + "/" + name;
        cocos2d::ccWritePNG(path, cocos2d::CCHeadlessGL::width(), cocos2d::CCHeadlessGL::height(), px.data());
        return path;
    }

    std::unique_ptr<buildingtest::Town> town;
    cocos2d::CCLayer* layer = nullptr;
};

}  // namespace drawtest
