/*
 * Offers the enter key through askFromTopOfScreen() and reports whether it was taken; nodes that
 * are no target answer 0.
 */
#include "CCEnterKey.h"

#include "input/top_down_walk.h"

namespace cocos2d {

bool ccDispatchEnterKey()
{
    auto ask = [](CCNode* node) {
        auto* target = dynamic_cast<CCEnterKeyTarget*>(node);
        return target ? static_cast<int>(target->enterKeyPressed()) : 0;
    };
    return askFromTopOfScreen(ask) == kCCEnterKeyTaken;
}

}  // namespace cocos2d
