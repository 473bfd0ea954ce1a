#pragma once
// The working buildings from the sawmill to the windmill and the country home: the building
// image, work animations made once and found again by tag, chimney smoke in step with the
// workers, and animations at named visitor slots.
#include "game/drawables/abstractbuildingdrawable.h"
#include "kelmora/drawables/residencedrawable.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

// The base of the working buildings' looks and of the country home's.
typedef game::drawables::AbstractBuildingDrawable WorkingBase;
typedef AbstractResidenceDrawable ResidenceBaseDrawable;

// The fields and the clean-up the members share.
class WorkingBuildingDrawable : public WorkingBase {
public:
    explicit WorkingBuildingDrawable(game::map::Building* building);
    ~WorkingBuildingDrawable() override;

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;

    cocos2d::CCSprite* getSprite() const { return sprite; }
    cocos2d::CCNode* getWorkSprite() const { return workSprite; }
    cocos2d::CCNode* getVisitorSprite() const { return visitorSprite; }
    cocos2d::CCNode* getVisitorSprite2() const { return visitorSprite2; }

protected:
    // A node holding the building image of type id + suffix.
    cocos2d::CCNode* makeBuildingNode(char const* suffix);
    bool isInactive() const;
    bool hasWorkers() const;
    // Smoke at the fraction (fx, fy) of the image when on, else none.
    void smoke(bool on, float fx, float fy, float scale);
    // At a working visitor: the part made by make, added to the image at z with the tag
    // (-1: none) and kept in field; any other state removes it.
    template <class Make>
    void toggleVisitor(game::map::VisitorSlotState state, cocos2d::CCNode*& field, int z, int tag, Make make);

    cocos2d::CCSprite* sprite;
    cocos2d::CCNode* workSprite;
    cocos2d::CCNode* visitorSprite;
    cocos2d::CCNode* visitorSprite2;
};

class TailorDrawable : public WorkingBuildingDrawable {
public:
    using WorkingBuildingDrawable::WorkingBuildingDrawable;
    void updateAnimation() override;
    void onAssignUnit() override;
    void onRemoveUnit() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class TavernDrawable : public WorkingBuildingDrawable {
public:
    using WorkingBuildingDrawable::WorkingBuildingDrawable;
    // Five parts; inactive: all stand still and parts 302 to 304 go; else smoke.
    void updateAnimation() override;

protected:
    cocos2d::CCNode* createNode() override;
};

class VineyardDrawable : public WorkingBuildingDrawable {
public:
    using WorkingBuildingDrawable::WorkingBuildingDrawable;
    void updateAnimation() override;
    void onAssignUnit() override;
    void onRemoveUnit() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class WeaverDrawable : public WorkingBuildingDrawable {
public:
    using WorkingBuildingDrawable::WorkingBuildingDrawable;
    void updateAnimation() override {}
    void onAssignUnit() override;
    void onRemoveUnit() override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

class WellDrawable : public WorkingBuildingDrawable {
public:
    using WorkingBuildingDrawable::WorkingBuildingDrawable;
    void updateAnimation() override {}
    // At "well": the bucket animation, playing the visitor's skin's sequence of the script
    // "ani_well_00" when it has one (else the plain animation, logged).
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
};

// The country home: smoke whenever it is not inactive, fixed decay names.
class Residence01Drawable : public ResidenceBaseDrawable {
public:
    explicit Residence01Drawable(game::map::Building* building);
    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    void updateAnimation() override;
    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;
    // Level 0: "building_residence_01_decay_01", level 2: "building_residence_01_decay_00".
    cocos2d::CCNode* createDecayNode(int level) override;

private:
    cocos2d::CCSprite* sprite;
};

}  // namespace kelmora

namespace game {
namespace drawables {

class SawmillDrawable : public kelmora::WorkingBuildingDrawable {
public:
    static const int kWorkTag = 300;
    static const int kSawTag = 301;
    static const int kSecondWorkTag = 302;
    static const char* const kSawSound;

    explicit SawmillDrawable(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    // Makes the missing parts; at rest only the tag-300 part moves.
    void updateAnimation() override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // At "saw": a working visitor plays the sound, starts the saw afresh and the second part.
    void onVisitorStateChanged(map::VisitorSlot* slot, map::VisitorSlotState state, map::Unit* unit) override;
    // The image goes to z -1 in the node.
    void onZOrderChanged(int z) override;
    cocos2d::CCNode* getSecondWorkSprite() const { return secondWorkSprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    void makeSaw();

    cocos2d::CCNode* secondWorkSprite;
};

class WindmillDrawable : public kelmora::WorkingBuildingDrawable {
public:
    explicit WindmillDrawable(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    // The sails, once per node, at their own speed.
    void updateAnimation() override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // The frame delay of the sails (0 before they exist).
    float getSailsDelay() const { return sailsDelay; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    float sailsDelay;
};

class WarehouseDrawable : public BuildingDrawable {
public:
    explicit WarehouseDrawable(map::Building* building);
    SelectionShape* getSelectionShape() const override;
    void onEnterState(map::BuildingState newState, map::BuildingState oldState) override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // Its animation, once, at its own speed.
    void updateAnimation() override;
    cocos2d::CCSprite* getSprite() const { return sprite; }
    cocos2d::CCNode* getWorkSprite() const { return workSprite; }
    float getFrameDelay() const { return frameDelay; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCSprite* sprite;
    cocos2d::CCNode* workSprite;
    float frameDelay;
};

}  // namespace drawables
}  // namespace game

namespace kelmora {
// The looks "tailor", "tavern", "vineyard", "weaver", "well", "country_home", "sawmill",
// "windmill" and "warehouse".
void installProductionDrawables();
}  // namespace kelmora
