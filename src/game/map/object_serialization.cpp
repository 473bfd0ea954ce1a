/*
 * Keeps a failure flag and a nesting depth per thread: failMapLoad logs the reason and raises the
 * flag, and opening an outermost scope clears it.
 */
#include "game/map/object_serialization.h"

#include <cstdarg>
#include <cstdio>

#include "CCCommon.h"

namespace game {
namespace map {

namespace {

thread_local int loadDepth = 0;
thread_local bool loadFailed = false;

}  // namespace

void failMapLoad(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    cocos2d::CCLog("map: %s", text);
    loadFailed = true;
}

bool hasMapLoadFailed()
{
    return loadFailed;
}

MapLoadScope::MapLoadScope()
{
    // Only the step from 0 to 1 clears the flag, so a nested scope keeps a failure already
    // reported.
    if (loadDepth++ == 0) {
        loadFailed = false;
    }
}

MapLoadScope::~MapLoadScope()
{
    --loadDepth;
}

}  // namespace map
}  // namespace game
