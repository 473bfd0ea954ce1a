/*
 * Parses JSON text with JsonCpp and rebuilds the value tree from engine objects. jsonToObject
 * guards the parse and passes the root to jsonValueToObject, which calls itself for each element
 * of arrays and objects. Values come back autoreleased, and containers add their converted
 * children one by one.
 */
#include "zkutil/json.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CCArray.h"
#include "CCMutableDictionary.h"
#include "CCString.h"

using namespace cocos2d;

namespace zkutil {

const int kJsonMaxDepth = 256;

namespace {

CCObject* autoreleased(CCObject* object)
{
    object->autorelease();
    return object;
}

}  // namespace

CCObject* jsonToObject(const char* json)
{
    // A plain CCObject marks failure: jsonValueToObject yields only strings, arrays and
    // dictionaries, so a caller can tell the two apart by type.
    if (!json) {
        return autoreleased(new CCObject());
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    // The parser recurses once per level: a depth limit keeps hostile text off the stack's end.
    builder["stackLimit"] = kJsonMaxDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    const std::string text(json);
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        // JsonCpp throws when the depth limit is passed.
        parsed = false;
    }
    if (!parsed) {
        return autoreleased(new CCObject());
    }
    return jsonValueToObject(root);
}

// Recurses once per level; kJsonMaxDepth bounds this only for values parsed by jsonToObject.
CCObject* jsonValueToObject(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue: return CCString::stringWithString(value.asString());
    case Json::booleanValue: return CCString::stringWithCString(value.asBool() ? "true" : "false");
    case Json::intValue: return CCString::stringWithString(std::to_string(value.asLargestInt()));
    case Json::uintValue: return CCString::stringWithString(std::to_string(value.asLargestUInt()));
    // Fractions are rounded to a whole number: 2.7 becomes "3" and 0.4 becomes "0". The largest
    // double has 309 digits before the point, so the buffer holds any finite value.
    case Json::realValue: {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.0f", value.asDouble());
        return CCString::stringWithCString(buffer);
    }
    case Json::arrayValue: {
        CCArray* array = CCArray::arrayWithCapacity(value.size());
        for (const Json::Value& element : value) {
            array->addObject(jsonValueToObject(element));
        }
        return array;
    }
    case Json::objectValue: {
        CCDictionary* dictionary = new CCDictionary();
        for (auto it = value.begin(); it != value.end(); ++it) {
            dictionary->setObject(jsonValueToObject(*it), it.name());
        }
        return autoreleased(dictionary);
    }
    case Json::nullValue:
    default: return CCArray::array();
    }
}

}  // namespace zkutil
