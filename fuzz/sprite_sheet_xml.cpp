// Simple-XML sprite sheets held in memory: every sprite element that passes the checks
// becomes a frame of a 64x64 texture; the cache is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cocos2d.h"
#include "zkutil/engine/spriteutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace cocos2d;
    if (size > 0xFFFFFFFFu) return 0;
    static CCTexture2D* texture = [] {
        std::vector<unsigned char> pixels(64 * 64 * 4, 255);
        auto* t = new CCTexture2D();
        t->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CCSize(64, 64));
        return t;
    }();
    for (unsigned flags : {0u, 1u}) {
        zkutil::SpriteSheetParser_SimpleXml sheet(texture, flags);
        CCSAXParser parser;
        parser.init("UTF-8");
        parser.setDelegator(&sheet);
        parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    }
    CCPoolManager::getInstance()->pop();
    return 0;
}
