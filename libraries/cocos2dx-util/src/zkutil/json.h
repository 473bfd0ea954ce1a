#pragma once
// JSON text to engine objects: strings, booleans and numbers become CCString,
// arrays CCArray, objects CCDictionary, null an empty CCArray.
namespace Json {
class Value;
}
namespace cocos2d {
class CCObject;
}

namespace zkutil {

// Deepest nesting of arrays and objects accepted; deeper text does not parse.
extern const int kJsonMaxDepth;

// Autoreleased; text that does not parse (or null) gives a plain empty CCObject.
cocos2d::CCObject* jsonToObject(const char* json);
// Autoreleased conversion of one value.
cocos2d::CCObject* jsonValueToObject(const Json::Value& value);

}  // namespace zkutil
