#pragma once
// The common base of the markers the player drags over the map in the construction modes:
// tile snapping inside the play area, validity with an outside veto, the cost plate, the OK
// and cancel buttons under the marker, the confirm and cancel protocol with the map layer's
// callbacks, the price reserved in the game when a placement begins, and edge scrolling while
// dragging.
#include <functional>
#include <string>
#include <vector>

#include "CCLayer.h"
#include "game/eco/resource.h"
#include "game/map/coordinate.h"

namespace cocos2d {
class CCLabelAtlas;
class CCMenu;
class CCSprite;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
class GameInstance;

namespace scenes {
namespace mapscene {

class TileMapLayer;

class PlacementObject : public cocos2d::CCLayer {
public:
    // Touch priority of the markers: before the map layer's own touches.
    static const int kTouchPriority = 10;
    // The marker's position stands this far above its tile's lowest corner.
    static constexpr float kTileOffsetY = 32.0f;
    // Tag of the running refusal blink.
    static const int kFlickerTag = 0x666c6b;

    explicit PlacementObject(TileMapLayer* owner);
    ~PlacementObject() override;

    // ---- what the subclasses define ----
    // The text key the HUD shows as the mode's hint.
    virtual std::string getTitleKey() const { return ""; }
    bool init() override;
    // Whether the marker may be confirmed on the tile; paints the tile feedback.
    virtual bool validate(map::Coordinate const& tile) = 0;
    // The refusal signal: a short blink.
    virtual void flicker();
    // Does a touch at this offset from the marker's position grab it?
    virtual bool hitTest(float dx, float dy) = 0;
    virtual void onTileChanged(map::Coordinate const& oldTile, map::Coordinate const& newTile) {}
    // The OK button follows the validity.
    virtual void onValidated(bool ok);
    // Pays the single cost; false when the stock lacks it.
    virtual bool confirm();
    virtual void onCancel() {}
    virtual void addOkCancelNodes();
    virtual void removeOkCancelNodes();
    virtual void updateCosts() {}
    virtual void showCosts(eco::ResourceAmount const& amount, bool affordable);
    virtual void hideCosts();
    virtual void removeCosts();
    // Where the buttons and the cost plate stand, from the marker's position.
    virtual cocos2d::CCPoint controlsOffset() const { return cocos2d::CCPoint(0, 0); }
    // Moves the buttons and the cost plate as little as needed to show them whole on the
    // screen (the map scrolls under a dragged marker).
    void keepControlsOnScreen();
    // The screen box (world points) of the visible buttons and cost plate; false when none shows.
    bool controlsBoxOnScreen(cocos2d::CCRect& box);

    // ---- used by the map layer ----
    void moveTo(float x, float y, bool snap);
    void updateValidity(bool force);
    void setAllowed(bool allowed);
    bool isAllowed() const { return allowed; }
    bool isValid() const { return valid; }
    void setClosesOnConfirm(bool on) { closesOnConfirm = on; }
    bool closesOnConfirmed() const { return closesOnConfirm; }
    bool validateCurrentTile() { return validate(currentTile); }
    void setCosts(std::vector<eco::ResourceAmount> const& list) { costs = list; }
    std::vector<eco::ResourceAmount> const& getCosts() const { return costs; }
    // Takes the list out of the global stock at once (at most what it holds of each) into the
    // game's placement reservation (reservePlacementCosts).
    void reserveCosts(std::vector<eco::ResourceAmount> const& list);
    // Gives the game's reservation back (refundPlacementCosts).
    void refundReservedCosts();
    eco::ResourceAmount const& getSingleCost() const { return singleCost; }
    map::Coordinate const& getCurrentTile() const { return currentTile; }
    TileMapLayer* getMapLayer() const { return mapLayer; }
    GameInstance* getGame() const;

    // The buttons' actions (also what a test presses).
    void onOkPressed(cocos2d::CCObject* sender);
    void onCancelPressed(cocos2d::CCObject* sender);

    util::MenuItemSpriteExt* getOkButton() const { return okButton; }
    util::MenuItemSpriteExt* getCancelButton() const { return cancelButton; }
    cocos2d::CCSprite* getCostPlate() const { return costPlate; }
    cocos2d::CCLabelAtlas* getCostLabel() const { return costLabel; }
    cocos2d::CCLabelAtlas* getCostLabelShort() const { return costLabelShort; }

    // ---- the map layer's callbacks, each called only when set ----
    std::function<void(PlacementObject*)> tileChangedHandler;
    std::function<void(PlacementObject*)> confirmedHandler;
    std::function<void(PlacementObject*)> cancelledHandler;
    // Replaces confirm() when set.
    std::function<bool(PlacementObject*)> confirmHandler;

    // ---- engine ----
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void onExit() override;

protected:
    // The touch in the map layer's node space.
    cocos2d::CCPoint touchToMap(cocos2d::CCTouch* touch) const;
    void setSingleCost(eco::ResourceAmount const& amount) { singleCost = amount; }

    TileMapLayer* mapLayer;

private:
    // The node holding the buttons and the cost plate, made on first use.
    cocos2d::CCNode* controls();

    cocos2d::CCNode* controlsNode = nullptr;
    cocos2d::CCSprite* costPlate = nullptr;
    cocos2d::CCLabelAtlas* costLabel = nullptr;
    cocos2d::CCLabelAtlas* costLabelShort = nullptr;
    eco::ResourceAmount singleCost;
    std::vector<eco::ResourceAmount> costs;
    cocos2d::CCMenu* okCancelMenu = nullptr;
    cocos2d::CCSprite* okBackground = nullptr;
    cocos2d::CCSprite* cancelBackground = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    util::MenuItemSpriteExt* cancelButton = nullptr;
    float grabX = 0.0f;
    float grabY = 0.0f;
    map::Coordinate currentTile;
    bool valid = true;
    bool allowed = true;
    bool closesOnConfirm = true;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
