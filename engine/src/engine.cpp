/*
 * Returns the engine's name and version as a constant string.
 */
#include "cocos2d.h"

namespace cocos2d {

const char* cocos2dVersion()
{
    return "kelmora-engine 1.0.1";
}

}  // namespace cocos2d
