#pragma once
// The resource counter of the HUD: an icon with a number in the bitmap digit font, optionally
// followed by a colon and a limit, with the language's thousands separator. A changed value is
// counted towards in decimal steps (one step every 0.05 s) while the icon pulses.
#include <string>

#include "CCNode.h"

namespace cocos2d {
class CCLabelAtlas;
class CCSprite;
}  // namespace cocos2d

namespace game {

class NumberLabel : public cocos2d::CCNode {
public:
    // Seconds between two counting steps.
    static constexpr float kStepInterval = 0.05f;

    NumberLabel();
    ~NumberLabel() override;

    // Autoreleased; null when the icon frame is not in the sprite frame cache.
    static NumberLabel* create(std::string const& iconFrameName);

    using cocos2d::CCNode::init;
    virtual bool init(std::string const& iconFrameName);
    virtual void updateText();
    virtual void pulse();
    void update(cocos2d::ccTime dt) override;
    void onEnter() override;
    void onExit() override;

    // Shows the value at once.
    void setNumber(int value);
    // Shows the limit at once and from now on.
    void setLimit(int value);
    // Counts towards the value (or shows it at once with counting off).
    void changeNumber(int value);
    void changeLimit(int value);

    int getNumber() const { return number; }
    int getLimit() const { return limit; }
    int getShownNumber() const { return shownNumber; }
    int getShownLimit() const { return shownLimit; }
    cocos2d::CCSprite* getIcon() const { return icon; }
    cocos2d::CCLabelAtlas* getDigits() const { return digits; }

    // The value with the current language's separator, in the glyphs of the digit font
    // (',' drawn at 'A', '.' at '@').
    static std::string formatNumber(int value);
    // The next shown value counting from shown towards target.
    static int step(int shown, int target);

    // Counting of changes; the HUD switches it off for some counters.
    bool countNumber = true;
    bool countLimit = true;

private:
    void change(int& target, int& shown, bool count, int value);

    cocos2d::CCSprite* icon = nullptr;
    cocos2d::CCLabelAtlas* digits = nullptr;
    float stepTimer = 0;
    bool showLimit = false;
    int number = 0;
    int limit = 0;
    int shownNumber = 0;
    int shownLimit = 0;
};

}  // namespace game
