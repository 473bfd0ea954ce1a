/*
 * Parses XML with libxml2's SAX2 interface and passes element starts, text and element ends to a
 * CCSAXDelegator while the parse runs. The path overload of parse() loads the file and calls the
 * memory overload, which installs the callbacks and gives them a SaxRun as shared state. Character
 * data gathers in that state and is delivered just before the next element event, so the delegate
 * gets events in document order. Names and attributes are rebuilt there as C strings that last
 * only for the callback.
 */
#include "CCSAXParser.h"

#include <climits>
#include <string>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "CCFileUtils.h"
#include "support/CCPlistParser.h"

namespace cocos2d {

namespace {

// Per-parse state handed to libxml2 as its user data.
struct SaxRun {
    CCSAXParser* parser;
    CCSAXDelegator* delegator;
    std::string text;
    // Owns the element name and attribute texts that atts points into.
    std::vector<std::string> strings;
    std::vector<const char*> atts;
};

// Delivers the gathered text in one call, so "a&amp;b" arrives as "a&b" although libxml2 reports
// it in pieces. The buffer is emptied even without a delegate.
void flushText(SaxRun* run)
{
    if (run->text.empty()) return;
    if (run->delegator) {
        run->delegator->textHandler(run->parser, run->text.data(), static_cast<int>(run->text.size()));
    }
    run->text.clear();
}

std::string qualifiedName(const xmlChar* prefix, const xmlChar* localname)
{
    std::string name;
    if (prefix) {
        name = reinterpret_cast<const char*>(prefix);
        name.push_back(':');
    }
    if (localname) name += reinterpret_cast<const char*>(localname);
    return name;
}

// Without entity substitution libxml2 hands over every '&' of an attribute value as "&#38;".
std::string attributeValue(const xmlChar* begin, const xmlChar* end)
{
    std::string raw(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
    std::string value;
    value.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 5, "&#38;") == 0) {
            value.push_back('&');
            // The loop's own increment adds the fifth character of the match.
            i += 4;
        } else {
            value.push_back(raw[i]);
        }
    }
    return value;
}

// Builds the flat name, value list that ends in a null pointer: x="1" gives "x", "1", null.
// Namespace declarations come before the ordinary attributes, as "xmlns" or "xmlns:prefix".
void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int nbNamespaces,
                    const xmlChar** namespaces, int nbAttributes, int, const xmlChar** attributes)
{
    auto* run = static_cast<SaxRun*>(ctx);
    flushText(run);
    if (!run->delegator) return;
    run->strings.clear();
    run->strings.reserve(static_cast<size_t>(2 * (nbNamespaces + nbAttributes)) + 1);
    run->strings.push_back(qualifiedName(prefix, localname));
    for (int i = 0; i < nbNamespaces; ++i) {
        const xmlChar* nsPrefix = namespaces[2 * i];
        run->strings.push_back(nsPrefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(nsPrefix)) : "xmlns");
        const xmlChar* uri = namespaces[2 * i + 1];
        run->strings.push_back(uri ? reinterpret_cast<const char*>(uri) : "");
    }
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
        run->strings.push_back(qualifiedName(a[1], a[0]));
        // libxml2 marks the value by start and end pointers and does not terminate it, so the
        // length must come from both.
        run->strings.push_back(attributeValue(a[3], a[4]));
    }
    run->atts.clear();
    // Pointers are taken only after the last push_back, since a reallocation would invalidate
    // them. Index 0 is the element name and is passed separately.
    for (size_t i = 1; i < run->strings.size(); ++i) run->atts.push_back(run->strings[i].c_str());
    run->atts.push_back(nullptr);
    run->delegator->startElement(run->parser, run->strings[0].c_str(), run->atts.data());
}

void onEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*)
{
    auto* run = static_cast<SaxRun*>(ctx);
    // Text inside the element must reach the delegate before its end event.
    flushText(run);
    if (!run->delegator) return;
    std::string name = qualifiedName(prefix, localname);
    run->delegator->endElement(run->parser, name.c_str());
}

void onCharacters(void* ctx, const xmlChar* ch, int len)
{
    auto* run = static_cast<SaxRun*>(ctx);
    if (len > 0) run->text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
}

// Empty handlers keep libxml2 from printing messages; parse() reads the outcome from the context
// instead.
void onMessage(void*, const char*, ...)
{
}
void onStructuredError(void*, xmlErrorPtr)
{
}

}  // namespace

bool CCSAXParser::init(const char* encoding)
{
    return !encoding || xmlParseCharEncoding(encoding) != XML_CHAR_ENCODING_ERROR;
}

bool CCSAXParser::parse(const char* path)
{
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileData(path, "rb", &size);
    if (!data) return false;
    // The size is tested before it is narrowed to unsigned int. The buffer belongs to this method
    // and is freed whatever the result.
    bool ok = size <= UINT_MAX && parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    delete[] data;
    return ok;
}

bool CCSAXParser::parse(const char* data, unsigned int size)
{
    if (!data || size == 0 || size > static_cast<unsigned int>(INT_MAX)) return false;
    plist::ensureXmlInitialised();

    xmlSAXHandler handler{};
    // Without this value libxml2 would ignore the namespace-aware element callbacks.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.characters = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.warning = onMessage;
    handler.error = onMessage;
    handler.fatalError = onMessage;
    handler.serror = onStructuredError;

    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, static_cast<int>(size));
    if (!ctxt) return false;
    SaxRun run{this, m_pDelegator, {}, {}, {}};
    // xmlFreeParserCtxt frees the context's handler, so the original must be put back before then;
    // handler lives on the stack.
    xmlSAXHandlerPtr ownHandler = ctxt->sax;
    ctxt->sax = &handler;
    ctxt->userData = &run;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    xmlParseDocument(ctxt);
    // errNo also catches errors that leave the document well formed, such as an undeclared
    // namespace prefix. The delegate may already have received events when this turns out false.
    const bool ok = ctxt->wellFormed != 0 && ctxt->errNo == 0;
    if (ok) flushText(&run);
    ctxt->sax = ownHandler;
    // Freeing the context does not free its document.
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return ok;
}

}  // namespace cocos2d
