#pragma once
// Sprite sheets (the simple XML format and the engine's property lists), numbered frame
// animations ("<base>.0.png", "<base>.1.png", ...), animated sprites and one-shot effects.
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "CCSAXParser.h"
#include "CCTexture2D.h"

namespace cocos2d {
class CCAction;
class CCAnimation;
class CCNode;
class CCSprite;
class CCSpriteFrame;
class CCTexture2D;
}  // namespace cocos2d

namespace zkutil {

enum {
    // Frame names end in ".png" (else a trailing ".png" is removed).
    SpriteSheetFlag_PngNames = 1,
};

// Reads "<sprite n x y w h oX oY oW oH r>" elements into the sprite-frame cache.
class SpriteSheetParser_SimpleXml : public cocos2d::CCSAXDelegator {
public:
    SpriteSheetParser_SimpleXml(cocos2d::CCTexture2D* texture, unsigned flags);
    ~SpriteSheetParser_SimpleXml() override;

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override {}
    void textHandler(void* ctx, const char* s, int len) override {}

    // True when the file was read and its XML parsed.
    static bool parse(const std::string& path, cocos2d::CCTexture2D* texture, unsigned flags);

private:
    cocos2d::CCTexture2D* m_texture;
    unsigned m_flags;
};

// Loads "<base>.png" into the texture cache, then its frames; false when either fails.
bool loadSpriteSheet(const std::string& base, unsigned flags);
// "<base>.xml" when it parses, else "<base>.plist"; false when neither exists.
bool loadSpriteSheetWithTexture(const std::string& base, cocos2d::CCTexture2D* texture, unsigned flags);

// A sheet loaded when one of its frames is first asked for (from any thread): its frame names
// are read from "<base>.plist" now, and "<base>.png" in `format` with its frames at the first
// ask; a sheet in XML or without a property list loads now. Again after the sheet's frames were removed it
// loads again. A sheet registered twice keeps its first format.
void loadSpriteSheetOnDemand(const std::string& base, cocos2d::CCTexture2DPixelFormat format, unsigned flags);
// Starts decoding the textures of the registered sheets still waiting, each in its format, on
// a thread of its own; a frame asked for meanwhile waits for that thread, then its sheet's
// frames are read. Once per process until the sheets are forgotten.
void prefetchSpriteSheetsOnDemand();
// True when such a sheet was registered and its texture is not cached (it waits for a frame).
bool isSpriteSheetWaiting(const std::string& base);
// Forgets the registered sheets (their loaded frames stay).
void forgetSpriteSheetsOnDemand();

// Appends the cached frames "<base>.<n>.png" (or "<base>.0<n>.png") for n = 0, 1, ... up to the
// first missing one.
void loadAnimationFrames(const std::string& base, std::vector<cocos2d::CCSpriteFrame*>& frames);
cocos2d::CCAnimation* makeAnimation(const std::vector<cocos2d::CCSpriteFrame*>& frames, float delay);
// A sprite showing the first frame, animating once (or forever with mode 1) when there are more.
cocos2d::CCSprite* makeAnimatedSprite(const std::vector<cocos2d::CCSpriteFrame*>& frames, float delay, int mode);
// The default sequence of the animation script of that name, else the numbered frames; null
// when there is neither. Mode 1 repeats.
cocos2d::CCAction* loadAnimationAction(const std::string& base, float delay, int mode);
cocos2d::CCSprite* loadAnimatedSprite(const std::string& base, float delay, int mode);
// Plays the numbered frames once at a position and removes the sprite afterwards; null
// without numbered frames.
cocos2d::CCSprite* playEffect(cocos2d::CCNode* parent, const cocos2d::CCPoint& position, const std::string& base,
                              float delay, int z);

}  // namespace zkutil

// The cached texture of a path, else the image loaded into the cache; one that cannot be
// loaded is a broken invariant.
cocos2d::CCTexture2D* getTexture(const char* path);
