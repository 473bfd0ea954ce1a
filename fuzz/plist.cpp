// Property-list bytes (XML or binary) through CCFileUtils::dictionaryWithData.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "cocos2d.h"

// Parses the bytes as a property list and traps on a null dictionary, so even unreadable input has
// to give an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
    cocos2d::CCDictionary* dict = cocos2d::CCFileUtils::dictionaryWithData(data, static_cast<int>(size));
    if (!dict) __builtin_trap();
    dict->count();
    // Frees what this input autoreleased before the next one.
    cocos2d::CCPoolManager::getInstance()->finalize();
    return 0;
}
