// The community's string tables: any table bytes, each text used as a format with a number or
// a text and as a date pattern, gives text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qp/qp_utils.h"
#include "zklang/language_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> texts;
    zkutil::LanguageParserOSXStrings::parseStrings(
        reinterpret_cast<const char*>(data), size, &texts,
        [](void* context, const std::string& key, const std::string& value) {
            static_cast<std::vector<std::string>*>(context)->push_back(zkutil::unescapeLanguageValue(value));
        });
    texts.emplace_back(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : texts) {
        const std::string number = qp::formatText(text, {42});
        const std::string words = qp::formatText(text, {std::string("name"), -7});
        const std::string date = qp::formatDatePattern(text, 2024, 3, 5, 9, 30, 0);
        // No placeholder grows beyond its argument.
        if (number.size() > text.size() + 2 || words.size() > text.size() + 4 || date.size() > text.size() * 4) {
            __builtin_trap();
        }
    }
    return 0;
}
