// Arbitrary bytes to the language-file parser and the value unescaping.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zklang/language_parser.h"
#include "zklang/string_table.h"

namespace {
void insert(void* context, const std::string& key, const std::string& value)
{
    static_cast<zkutil::StringTable*>(context)->insert(key, zkutil::unescapeLanguageValue(value));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zkutil::StringTable table;
    zkutil::LanguageParserOSXStrings::parseStrings(reinterpret_cast<const char*>(data), size, &table, &insert);
    // The raw bytes as one value, too: escapes at the very end of a buffer.
    zkutil::unescapeLanguageValue(reinterpret_cast<const char*>(data), size);
    return 0;
}
