#pragma once
// The common base of every building's look: icons for a full stock, a missing resource, decay
// and a building without workers; darkened colour and crumbling overlays as the building decays;
// snow overlays in winter; floating produced amounts and wish values; the clouds of a finished
// and a torn-down building; the tutorial's sparkle; chimney smoke for the leaves.
#include <string>
#include <utility>
#include <vector>

#include "game/drawables/drawable.h"
#include "game/map/building.h"

namespace game {
namespace drawables {

class BuildingDrawable : public Drawable, public map::BuildingListener {
public:
    // Icon keys; "Placement" is the key of the leaves' placement highlight.
    static const char* const kIconDecay;
    static const char* const kIconStockFull;
    static const char* const kIconMissing;
    static const char* const kIconSleeping;
    static const char* const kIconPlacement;
    // Tag of the chimney smoke.
    static const int kSmokeTag = 200;

    // Listens to the building until detach.
    explicit BuildingDrawable(map::Building* building);
    ~BuildingDrawable() override;

    map::Building* getBuilding() const { return shownBuilding; }

    void detach() override;
    void onTicketOpened(Ticket* ticket) override;
    void onTicketClosed(Ticket* ticket) override;
    void onThemeDropped(Theme const* theme) override;
    void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) override;

    void setTwinkleEffect(bool on) override;
    bool hasTwinkleEffect() const { return twinkleEffect; }

    // ---- building listener ----
    void onEnterState(map::BuildingState newState, map::BuildingState oldState) override;
    void onResourceAmountChanged(map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    void onDecayLevelChanged(int oldLevel, int newLevel) override;
    void onVisitorSatisfied(eco::Satisfaction* satisfaction, float amount) override;
    void onAssignUnit() override;
    void onRemoveUnit() override;

    // Tells this drawable of every visitor slot's state again (after a leaf rebuilt its node).
    void reinitializeVisitorSlots();
    // Smoke at (x, y) in the parent, once per parent (tag 200); nothing without a parent.
    void addSmoke(float x, float y, cocos2d::CCNode* parent, float scale = 1.0f);
    void removeSmoke(cocos2d::CCNode* parent);

    // The decay overlays by step (entry i: level d - i; entries may be null).
    std::vector<cocos2d::CCNode*> const& getDecayNodes() const { return decayNodes; }
    std::vector<std::pair<cocos2d::CCNode*, int>> const& getThemeOverlays() const { return themeOverlays; }

protected:
    void onNodeCreated(cocos2d::CCNode* newNode) override;
    // Level 2: type id + "_decay_00"; level 0: type id + "_decay_01"; else none.
    virtual cocos2d::CCNode* createDecayNode(int level);
    virtual int getDecayZOffset() { return 100; }
    virtual void updateThemeOverlays(Theme const* theme);
    // Winter: the type id + "_snow" animation or frame, when the bundle has one.
    virtual std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(Theme const* theme);
    virtual void removeThemeOverlays();
    void updateTwinkle(float dt);

private:
    void releaseDecayNodes(bool fadeOut);

    map::Building* shownBuilding;
    std::vector<cocos2d::CCNode*> decayNodes;
    std::vector<std::pair<cocos2d::CCNode*, int>> themeOverlays;
    bool twinkleEffect;
};

}  // namespace drawables
}  // namespace game
