#pragma once
// Small helpers of the content's building drawables: sprites that never stop the program over
// missing art (the name is logged and recorded for --strict-bundle, an empty sprite stands in).
#include <string>

namespace cocos2d {
class CCNode;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace drawables {
class Drawable;
}
}  // namespace game

namespace kelmora {

// The object type id of the drawable's object; empty once it is detached.
std::string typeIdOf(game::drawables::Drawable const* drawable);

namespace drawables {

// A sprite of the frame, else an empty sprite (the missing name recorded).
cocos2d::CCSprite* frameSprite(std::string const& frameName);
// A sprite running the animation of that name (script or numbered frames; mode 1 repeats),
// else an empty sprite (the missing first frame recorded).
cocos2d::CCSprite* animatedSprite(std::string const& base, float frameDelay, int mode);
// The numbered frames of the base exist (".00.png", ".0.png" or ".png").
bool hasAnimation(std::string const& base);
// A sprite of frame base + first, running the frames of base at the delay forever through
// the drawable's animation helper.
cocos2d::CCSprite* runningSprite(std::string const& firstFrame, std::string const& base, float frameDelay,
                                 game::drawables::Drawable* drawable);
// Stops every action of the node and of its children.
void stopAll(cocos2d::CCNode* node);
// Removes the child with the tag, when there is one.
void removeTag(cocos2d::CCNode* parent, int tag);

}  // namespace drawables
}  // namespace kelmora
