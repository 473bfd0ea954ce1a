#include "CCFileUtils.h"

namespace cocos2d {

// Property-list reading is not wired yet: every input gives an empty dictionary.
CCDictionary* CCFileUtils::dictionaryWithContentsOfFile(const char*)
{
    auto* d = new CCDictionary();
    d->autorelease();
    return d;
}

CCDictionary* CCFileUtils::dictionaryWithData(const void*, int)
{
    auto* d = new CCDictionary();
    d->autorelease();
    return d;
}

}  // namespace cocos2d
