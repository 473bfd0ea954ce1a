#pragma once
// The church with its still bell; while the bells ring, an animated bell takes its place.
#include <vector>

#include "game/drawables/buildingdrawable.h"
#include "kelmora/buildings/church.h"

namespace cocos2d {
class CCSprite;
}

namespace kelmora {

class ChurchDrawable : public game::drawables::BuildingDrawable, public ChurchBells {
public:
    static const int kStillBellTag = 301;
    static const int kAnimatedBellTag = 302;

    explicit ChurchDrawable(game::map::Building* building);
    // Autoreleased, with the churches' shared selection shape.
    static ChurchDrawable* create(game::map::Building* building);
    static game::drawables::SelectionShape* shape();

    void onEnterState(game::map::BuildingState newState, game::map::BuildingState oldState) override;
    // Adds the still bell when it is missing.
    void updateAnimation() override;

    // The animated bell over the still one; nothing while it rings already.
    void startBellAnimation() override;
    // The still bell again.
    void stopBellAnimation() override;
    // Records the ringing and plays it on the root node: each stroke's sound, its pause, and
    // at the end stopBellAnimation. The sequence dies with the node.
    void ringBells(std::vector<BellStroke> const& strokes) override;

    cocos2d::CCSprite* getSprite() const { return sprite; }

protected:
    cocos2d::CCNode* createNode() override;

private:
    cocos2d::CCSprite* sprite;
};

void installChurchDrawable();

}  // namespace kelmora
