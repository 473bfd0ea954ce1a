/*
 * Offers a wheel turn to the visible CCWheelTarget nodes, topmost first, and ends at the first
 * nonzero answer; other nodes pass.
 */
#include "CCWheel.h"

#include "input/top_down_walk.h"

namespace cocos2d {

bool ccDispatchWheel(const CCPoint& glPoint, float notches)
{
    auto ask = [&](CCNode* node) {
        auto* target = dynamic_cast<CCWheelTarget*>(node);
        return target ? static_cast<int>(target->wheelScrolled(glPoint, notches)) : 0;
    };
    return askFromTopOfScreen(ask) == kCCWheelTaken;
}

}  // namespace cocos2d
