#pragma once
// Small drawables: one sprite frame (SpriteDrawable), a growing field's stage
// (ResourceObjectDrawable) and a projectile flying along an arc (BulletDrawable).
#include <string>
#include <vector>

#include "game/drawables/buildingdrawable.h"
#include "game/drawables/drawable.h"
#include "game/map/bullet.h"

namespace cocos2d {
class CCSprite;
class CCSpriteFrame;
}  // namespace cocos2d

namespace game {
namespace drawables {

// One frame standing on the object's anchor.
class SpriteDrawable : public Drawable {
public:
    SpriteDrawable(map::MapObject* object, std::string const& frameName_);
    static SpriteDrawable* create(map::MapObject* object, std::string const& frameName);
    std::string const& getFrameName() const { return frameName; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    std::string frameName;
    cocos2d::CCNode* holder;
};

// The growth stage of a field (type id + "0" .. "3"), animated; flat on the ground while empty.
// Fields show no floating amounts and no clouds.
class ResourceObjectDrawable : public BuildingDrawable {
public:
    explicit ResourceObjectDrawable(map::Building* building);
    static ResourceObjectDrawable* create(map::Building* building);

    // The names of the four stages; false when the field has none. The base ignores the theme.
    virtual bool findAnimationFrames(std::string const& typeId, Theme const* theme, std::string* stage0,
                                     std::string* stage1, std::string* stage2, std::string* stage3);
    void updateAnimation() override;
    void onThemeDropped(Theme const* oldTheme) override;
    void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) override;
    void onEnterState(map::BuildingState newState, map::BuildingState oldState) override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;

    cocos2d::CCSprite* getStageSprite() const { return stageSprite; }
    // The stage animation that runs; empty at first.
    std::string const& getCurrentFrameSet() const { return currentFrameSet; }

protected:
    cocos2d::CCNode* createNode() override;
    Theme const* getTheme() const { return theme; }

private:
    void createSprite(cocos2d::CCNode* n);
    void runStage(std::string const& name, std::vector<cocos2d::CCSpriteFrame*> const& frames);

    cocos2d::CCSprite* stageSprite;
    Theme const* theme;
    std::string currentFrameSet;
};

// A projectile (type id + "_0.png") on an arc from its start tile to its target tile.
class BulletDrawable : public Drawable, public map::BulletListener {
public:
    explicit BulletDrawable(map::Bullet* bullet);
    ~BulletDrawable() override;
    static BulletDrawable* create(map::Bullet* bullet);

    void detach() override;
    // The base placement, then the height on the arc and the tilt.
    void setPosition(float x, float y) override;
    void onBulletHit(map::Bullet* b) override {}

    // Degrees: atan2 of the flight along the map, turned to the screen.
    float getFlightAngle() const { return flightAngle; }
    cocos2d::CCNode* getArcNode() const { return arcNode; }
    cocos2d::CCNode* getTiltNode() const { return tiltNode; }
    cocos2d::CCNode* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCNode* arcNode;
    cocos2d::CCNode* tiltNode;
    cocos2d::CCNode* sprite;
    float flightAngle;
    map::Bullet* bullet;
};

}  // namespace drawables
}  // namespace game
