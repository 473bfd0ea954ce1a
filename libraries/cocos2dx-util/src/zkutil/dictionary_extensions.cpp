/*
 * Wraps parsed JSON in an engine dictionary and finds a key at any depth of nested dictionaries.
 */
#include "zkutil/dictionary_extensions.h"

#include "CCArray.h"
#include "zkutil/json.h"

using namespace cocos2d;

namespace zkutil {

CCDictionary* CCDictionaryExtensions::dictionaryWithJSON(const char* json)
{
    CCDictionary* dictionary = new CCDictionary();
    dictionary->setObject(jsonToObject(json), "root");
    dictionary->autorelease();
    return dictionary;
}

CCObject* CCDictionaryExtensions::findDictionaryForKey(CCDictionary* dictionary, const char* key)
{
    if (!dictionary || !key) {
        return nullptr;
    }
    // A direct entry wins over one nested deeper, whatever the key order.
    if (CCObject* found = dictionary->objectForKey(key)) {
        return found;
    }
    // std::map keeps the keys in ascending order.
    for (const auto& entry : dictionary->map()) {
        // The search goes depth first: a match deep under "a" is returned before a shallower one
        // under "b".
        if (CCDictionary* nested = dynamic_cast<CCDictionary*>(entry.second)) {
            if (CCObject* found = findDictionaryForKey(nested, key)) {
                return found;
            }
        } else if (CCArray* array = dynamic_cast<CCArray*>(entry.second)) {
            // Only dictionaries directly inside the array are searched; an array within an array
            // is skipped.
            for (unsigned int i = 0; i < array->count(); ++i) {
                if (CCDictionary* element = dynamic_cast<CCDictionary*>(array->objectAtIndex(i))) {
                    if (CCObject* found = findDictionaryForKey(element, key)) {
                        return found;
                    }
                }
            }
        }
    }
    return nullptr;
}

}  // namespace zkutil
