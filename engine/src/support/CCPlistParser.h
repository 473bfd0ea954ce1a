#pragma once
// Property-list reading shared by the XML and binary readers.
//
// Value conversion (the same for files and bytes in memory):
//   dict              -> CCDictionary (CCMutableDictionary<std::string, CCObject*>)
//   array (and set)   -> CCArray, elements in order
//   string            -> CCString (UTF-8)
//   integer           -> CCString of its decimal digits ("-12", "18446744073709551615")
//   real              -> CCString: whole numbers with "%.0f" ("3"), others with the shortest
//                        text that reads back to the same double ("2.5", "0.1")
//   true / false      -> CCString "true" / "false"
//   date              -> CCString "YYYY-MM-DDTHH:MM:SSZ" (UTC)
//   data              -> CCString holding the decoded bytes
//   null / fill       -> skipped
#include <cstddef>
#include <cstdint>
#include <string>

#include "CCObject.h"

namespace cocos2d {
namespace plist {

// Deepest container nesting accepted; deeper input is rejected.
constexpr int kMaxDepth = 128;

// Parses XML or binary property-list bytes. Returns the root object with one
// reference owned by the caller, or null when the bytes are not a property list.
CCObject* parse(const unsigned char* data, size_t length);

CCObject* parseXml(const unsigned char* data, size_t length);
CCObject* parseBinary(const unsigned char* data, size_t length);

// Leaf conversions; each returns a new CCString (one reference owned by the caller).
CCObject* makeString(std::string text);
CCObject* makeSigned(int64_t value);
CCObject* makeUnsigned(uint64_t value);
CCObject* makeReal(double value);
CCObject* makeBool(bool value);
// Seconds since 2001-01-01 00:00:00 UTC; null when out of the years 1..9999 or not finite.
CCObject* makeDate(double secondsSince2001);

std::string formatReal(double value);

// Initialises libxml2 once per process (thread-safe).
void ensureXmlInitialised();

}  // namespace plist
}  // namespace cocos2d
