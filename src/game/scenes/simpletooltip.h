#pragma once
// The small framed text bubble the economy and building tabs show for a tapped row. At most one
// tooltip is shown at a time: showing one hides the previous. It pops up with an elastic scale
// and is usually asked to hide itself after a few seconds. Main thread only.
#include <string>

#include "CCNode.h"

namespace cocos2d {
class CCLabelTTF;
}

namespace game {

class SimpleTooltip : public cocos2d::CCNode {
public:
    static constexpr int kZOrder = 10000;
    static constexpr int kShowActionTag = 0x7007;

    ~SimpleTooltip() override;

    // Adds a tooltip with the text (a key of the string table or a finished text) to the
    // parent, its top left corner at the position; alignment is the engine's text alignment.
    static SimpleTooltip* create(std::string const& text, cocos2d::CCNode* parent, cocos2d::CCPoint const& position,
                                 int alignment);
    // The tooltip shown now, or null.
    static SimpleTooltip* current();

    // Hides the current tooltip, becomes the current one at the position and grows in.
    void show(cocos2d::CCPoint const& position);
    // Hides after that many seconds.
    void hideAfter(float seconds);
    // Shrinks away and leaves the parent.
    void hide();

    void onExit() override;
    cocos2d::CCLabelTTF* getLabel() const { return label; }

private:
    SimpleTooltip() = default;
    bool initWithText(std::string const& text, int alignment);

    cocos2d::CCLabelTTF* label = nullptr;
    bool hiding = false;
};

}  // namespace game
