#pragma once
// Event-driven XML reading over libxml2. Network access, external entities and
// DTD loading are off; undeclared entities make the document malformed.

namespace cocos2d {

// Receives the events of a CCSAXParser. `ctx` is the parser that reports the event.
class CCSAXDelegator {
public:
    // `atts` is a null-terminated array: name, value, name, value, ..., null.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // Character data between two tags arrives in one call (not null-terminated).
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
    virtual ~CCSAXDelegator() = default;
};

class CCSAXParser {
public:
    CCSAXParser() = default;
    ~CCSAXParser() = default;
    CCSAXParser(const CCSAXParser&) = delete;
    CCSAXParser& operator=(const CCSAXParser&) = delete;

    // Documents are read in the encoding they declare; null or "UTF-8" is the default.
    bool init(const char* encoding);
    void setDelegator(CCSAXDelegator* delegator) { m_pDelegator = delegator; }
    CCSAXDelegator* getDelegator() const { return m_pDelegator; }

    // Parses a file (relative names resolve under the bundle root). False when the
    // file cannot be read or the XML is not well-formed; events already delivered stay delivered.
    bool parse(const char* path);
    // Parses a document held in memory.
    bool parse(const char* data, unsigned int size);

private:
    CCSAXDelegator* m_pDelegator = nullptr;
};

}  // namespace cocos2d
