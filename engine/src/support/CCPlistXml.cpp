// XML property lists, read through libxml2's tree parser (no network, no external
// entities; entity references other than the predefined ones are ignored).
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "CCArray.h"
#include "CCMutableDictionary.h"
#include "support/CCPlistParser.h"

namespace cocos2d {
namespace plist {

namespace {

bool nameIs(const xmlNode* node, const char* name)
{
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// These are the four XML whitespace characters, tested without the locale that std::isspace
// depends on.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// " 12\n" becomes "12"; text of whitespace alone becomes empty.
std::string trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The text content of a leaf element; false when it holds child elements.
bool leafText(const xmlNode* node, std::string& out)
{
    out.clear();
    // Joins the pieces that comments split apart, so "ab", a comment and "cd" give "abcd". An
    // element without children succeeds with empty text.
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content) out += reinterpret_cast<const char*>(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            return false;
        }
    }
    return true;
}

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Collects 6 bits per character and emits a byte once 8 are present. For "TQ==", 19 and 16 make 12
// bits: the top 8 give 77, 'M', and the last 4 are dropped. Old bits shifted out of the
// accumulator do no harm, since bitCount stays below 8 between characters.
bool decodeBase64(const std::string& text, std::string& out)
{
    out.clear();
    unsigned bits = 0;
    int bitCount = 0;
    bool padding = false;
    for (unsigned char c : text) {
        if (isSpace(static_cast<char>(c))) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int v = base64Value(c);
        // Once '=' has been seen, only whitespace and further '=' may follow.
        if (v < 0 || padding) return false;
        bits = (bits << 6) | static_cast<unsigned>(v);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    return true;
}

// Takes an optional sign and an optional hexadecimal prefix: "-0x1F" gives -31. The sign is
// handled apart from the digits so that the full unsigned range is available.
CCObject* parseInteger(const std::string& raw)
{
    std::string text = trimmed(raw);
    if (text.empty()) return nullptr;
    bool negative = text[0] == '-';
    size_t pos = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal and is rejected
    // when strtoull stops at the 'x'.
    if (text.size() > pos + 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // strtoull would itself skip spaces and take a sign, so "--5" would get through without this
    // test. A letter in decimal text passes here but leaves end on that letter, which fails below.
    if (pos >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos]))) return nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(text.c_str() + pos, &end, base);
    if (errno == ERANGE || *end != '\0') return nullptr;
    if (!negative) return makeUnsigned(magnitude);
    if (magnitude > static_cast<unsigned long long>(INT64_MAX) + 1ULL) return nullptr;
    // The magnitude 2^63 is valid only as INT64_MIN. It has no positive int64_t counterpart, so
    // the negation below cannot produce it.
    if (magnitude == static_cast<unsigned long long>(INT64_MAX) + 1ULL) return makeSigned(INT64_MIN);
    return makeSigned(-static_cast<int64_t>(magnitude));
}

CCObject* parseReal(const std::string& raw)
{
    std::string text = trimmed(raw);
    // strtod consumes nothing from empty text and leaves end on the terminator, so the test below
    // would accept it as 0.
    if (text.empty()) return nullptr;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0') return nullptr;
    return makeReal(v);
}

CCObject* parseValue(const xmlNode* node, int depth);

// Reads child elements in pairs, a key and then its value, skipping text and comments between
// them. Any bad pair releases the partial dictionary and fails the whole parse; an element without
// children gives an empty dictionary. Key text is used untrimmed.
CCObject* parseDict(const xmlNode* node, int depth)
{
    auto* dict = new CCDictionary();
    const xmlNode* c = node->children;
    for (;;) {
        while (c && c->type != XML_ELEMENT_NODE) c = c->next;
        if (!c) break;
        std::string key;
        if (!nameIs(c, "key") || !leafText(c, key)) {
            dict->release();
            return nullptr;
        }
        c = c->next;
        while (c && c->type != XML_ELEMENT_NODE) c = c->next;
        // A last key without a value is an error.
        if (!c) {
            dict->release();
            return nullptr;
        }
        CCObject* value = parseValue(c, depth + 1);
        if (!value) {
            dict->release();
            return nullptr;
        }
        dict->setObject(value, key);
        value->release();
        c = c->next;
    }
    return dict;
}

CCObject* parseArray(const xmlNode* node, int depth)
{
    auto* array = new CCArray();
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        CCObject* value = parseValue(c, depth + 1);
        if (!value) {
            array->release();
            return nullptr;
        }
        // The release drops the reference from parseValue(), leaving the element to the array.
        array->addObject(value);
        value->release();
    }
    return array;
}

// One value element; null when it is not a valid property-list value.
CCObject* parseValue(const xmlNode* node, int depth)
{
    // The root value has depth 0, so a value at depth 128 is still accepted. parseDict() and
    // parseArray() recurse through here, so this one test bounds the stack for both.
    if (depth > kMaxDepth) return nullptr;
    if (nameIs(node, "dict")) return parseDict(node, depth);
    if (nameIs(node, "array")) return parseArray(node, depth);
    std::string text;
    // Containers have returned by now, so an element with child elements is invalid, even inside
    // "true" or "false".
    if (!leafText(node, text)) return nullptr;
    if (nameIs(node, "string")) return makeString(std::move(text));
    if (nameIs(node, "integer")) return parseInteger(text);
    if (nameIs(node, "real")) return parseReal(text);
    if (nameIs(node, "true")) return makeBool(true);
    if (nameIs(node, "false")) return makeBool(false);
    // The date text is kept as written apart from the trimming; it does not go through makeDate().
    if (nameIs(node, "date")) return makeString(trimmed(text));
    if (nameIs(node, "data")) {
        std::string bytes;
        return decodeBase64(text, bytes) ? makeString(std::move(bytes)) : nullptr;
    }
    return nullptr;
}

const xmlNode* firstElement(const xmlNode* node)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) return node;
    }
    return nullptr;
}

}  // namespace

CCObject* parseXml(const unsigned char* data, size_t length)
{
    // libxml2 takes the length as an int, so larger input must be refused before the cast.
    if (!data || length == 0 || length > static_cast<size_t>(INT_MAX)) return nullptr;
    ensureXmlInitialised();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr,
                                      nullptr, options);
    // The flag has to be copied before the context is freed; the document is a separate allocation
    // and lives on.
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (!doc) return nullptr;
    CCObject* result = nullptr;
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (wellFormed && root) {
        // The value may sit inside a "plist" element or be the root itself. Inside the wrapper the
        // first child element is converted and later siblings are not looked at.
        if (nameIs(root, "plist")) {
            const xmlNode* value = firstElement(root->children);
            if (value) result = parseValue(value, 0);
        } else {
            result = parseValue(root, 0);
        }
    }
    // The converted objects hold copies of the text, so the tree can go before they are returned.
    xmlFreeDoc(doc);
    return result;
}

}  // namespace plist
}  // namespace cocos2d
