#pragma once
// The looks of the working buildings: the building image, its working animation, chimney smoke
// while workers are assigned, small animations where visitors work, and (on the abstract base)
// the carpenter's repair effect. Parts are made once and found again by tag.
#include <functional>
#include <string>

#include "game/drawables/abstractbuildingdrawable.h"

namespace game {
namespace drawables {
class SelectionShape;
}
}  // namespace game

// Tags of the family's parts (children of the building sprite or of the node).
namespace workingtags {
const int kWork = 300;
const int kVisitor = 301;
const int kVisitor2 = 302;
const int kFarm = 100;
const int kStall0 = 101;  // 102, 103 the next stalls
}  // namespace workingtags

// What every member holds: raw pointers into its own node tree, null while absent.
template <class Base>
class WorkingBuildingLook : public Base {
public:
    explicit WorkingBuildingLook(game::map::Building* building) : Base(building) {}
    // Stops the building image and drops its parts before the node goes.
    ~WorkingBuildingLook() override;

    cocos2d::CCSprite* getSprite() const { return sprite; }
    cocos2d::CCNode* getWorkSprite() const { return workSprite; }
    cocos2d::CCNode* getVisitorSprite() const { return visitorSprite; }
    cocos2d::CCNode* getVisitorSprite2() const { return visitorSprite2; }

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void onAssignUnit() override;
    void onRemoveUnit() override;

protected:
    // A node holding `sprite` of the type id + suffix (anchor (0.5, 0)) at z.
    cocos2d::CCNode* makeBuildingNode(std::string const& suffix, int z);
    // Smoke at (fx, fy) of the sprite's size while the building has workers (always with
    // always set); without them it goes.
    void smoke(float fx, float fy, float scale, bool always);
    // A visitor animation in the field: made once on state 3, gone on any other.
    void toggleVisitor(cocos2d::CCNode*& field, bool working, std::function<cocos2d::CCNode*()> const& make,
                       cocos2d::CCNode* parent, int z, int tag);
    bool inactive() const;
    // The work animation on the building image, made once at z (stopped with the image while the
    // building is inactive), then the smoke at (fx, fy) while it is not.
    void animateWork(char const* animation, int z, float fx, float fy, float scale);

    cocos2d::CCSprite* sprite = nullptr;
    cocos2d::CCNode* workSprite = nullptr;
    cocos2d::CCNode* visitorSprite = nullptr;
    cocos2d::CCNode* visitorSprite2 = nullptr;
};

using WorkingLookA = WorkingBuildingLook<game::drawables::AbstractBuildingDrawable>;
using WorkingLookB = WorkingBuildingLook<game::drawables::BuildingDrawable>;

namespace game {
namespace drawables {

class BakeryDrawable : public WorkingLookA {
public:
    explicit BakeryDrawable(map::Building* building) : WorkingLookA(building) {}
    static BakeryDrawable* create(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    void updateAnimation() override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    void onVisitorStateChanged(map::VisitorSlot* slot, map::VisitorSlotState state, map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class FarmDrawable : public WorkingLookB {
public:
    explicit FarmDrawable(map::Building* building) : WorkingLookB(building) {}
    static FarmDrawable* create(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    void updateAnimation() override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class LumberjackDrawable : public WorkingLookB {
public:
    explicit LumberjackDrawable(map::Building* building) : WorkingLookB(building) {}
    static LumberjackDrawable* create(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    void updateAnimation() override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;

protected:
    cocos2d::CCNode* createNode() override;
};

}  // namespace drawables
}  // namespace game

class BlacksmithDrawable : public WorkingLookA {
public:
    explicit BlacksmithDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static BlacksmithDrawable* create(game::map::Building* building);
    void updateAnimation() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class CarpenterDrawable : public WorkingLookA {
public:
    explicit CarpenterDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static CarpenterDrawable* create(game::map::Building* building);
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
};

class CoalerDrawable : public WorkingLookA {
public:
    explicit CoalerDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static CoalerDrawable* create(game::map::Building* building);
    void updateAnimation() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class GoldsmithDrawable : public WorkingLookA {
public:
    explicit GoldsmithDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static GoldsmithDrawable* create(game::map::Building* building);
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
};

class MintDrawable : public WorkingLookA {
public:
    explicit MintDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static MintDrawable* create(game::map::Building* building);
    void updateAnimation() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

// Three stalls over the building image; the visitors trade behind and in front of them.
class MarketplaceDrawable : public WorkingLookA {
public:
    explicit MarketplaceDrawable(game::map::Building* building) : WorkingLookA(building) {}
    static MarketplaceDrawable* create(game::map::Building* building);
    void updateAnimation() override;
    // The worker list changes nothing here.
    void onAssignUnit() override { AbstractBuildingDrawable::onAssignUnit(); }
    void onRemoveUnit() override { AbstractBuildingDrawable::onRemoveUnit(); }
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class CollectorDrawable : public WorkingLookB {
public:
    explicit CollectorDrawable(game::map::Building* building) : WorkingLookB(building) {}
    static CollectorDrawable* create(game::map::Building* building);
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
};

class HuntersHomeDrawable : public WorkingLookB {
public:
    explicit HuntersHomeDrawable(game::map::Building* building) : WorkingLookB(building) {}
    static HuntersHomeDrawable* create(game::map::Building* building);
    game::drawables::SelectionShape* getSelectionShape() const override;
    void updateAnimation() override;
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;

protected:
    cocos2d::CCNode* createNode() override;
};
