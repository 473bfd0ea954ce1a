// Arbitrary text through zkutil::jsonToObject and CCDictionaryExtensions::findDictionaryForKey.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/json.h"

// Converts the input twice, once directly and once through the dictionary wrapper, and searches
// the results for a few keys. Both conversions must give an object whatever the text; what the
// searches find is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        cocos2d::CCLogSetSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Passed as a C string, so the text ends at its first zero byte.
    cocos2d::CCObject* object = zkutil::jsonToObject(text.c_str());
    if (!object) __builtin_trap();
    if (auto* dictionary = dynamic_cast<cocos2d::CCDictionary*>(object)) {
        for (const char* key : {"id", "data", "a", ""}) {
            zkutil::CCDictionaryExtensions::findDictionaryForKey(dictionary, key);
        }
    }
    cocos2d::CCDictionary* wrapped = zkutil::CCDictionaryExtensions::dictionaryWithJSON(text.c_str());
    // Even unreadable text must leave an entry under "root".
    if (!wrapped || !wrapped->objectForKey("root")) __builtin_trap();
    zkutil::CCDictionaryExtensions::findDictionaryForKey(wrapped, "id");
    // Comes last, since autoreleased objects must not be used once the pools are emptied.
    cocos2d::CCPoolManager::getInstance()->finalize();
    return 0;
}
