/*
 * Picks the font file for a text kind and the font size for a text style. getFontName depends on
 * the language that isEastAsian reads afresh through Locale::getCurrent, while getFontSize is a
 * fixed table that ignores the language.
 */
#include "zklang/fonts.h"

#include "zklang/locale.h"

namespace zkutil {
const char* const kDecorativeFontFile = "strings/Papyrus_Plain_Cyrillic_by_marovik.ttf";
const char* const kSerifFontFile = "strings/DejaVuSerif.ttf";
}  // namespace zkutil

namespace {
bool isEastAsian()
{
    const std::string language = zkutil::Locale::getCurrent().getLanguage();
    // The country plays no part, so zh_CN and zh_TW get the same answer.
    return language == "ja" || language == "zh" || language == "ko";
}
}  // namespace

const char* getFontName(int kind)
{
    // Every choice refreshes the current locale, whatever the kind.
    const bool eastAsian = isEastAsian();
    switch (kind) {
    case 0:
    case 1: return eastAsian ? "" : zkutil::kDecorativeFontFile;
    case 2: return zkutil::kSerifFontFile;
    case 3: return eastAsian ? "" : zkutil::kSerifFontFile;
    default: return "";
    }
}

int getFontSize(int style)
{
    switch (style) {
    case 0:
    case 5:
    case 7:
    case 13:
    case 17: return 14;
    case 2:
    case 14: return 10;
    case 3:
    case 6:
    case 22: return 13;
    case 8: return 18;
    case 10: return 11;
    // These ids double as their sizes: style 20 gives 20.
    case 11:
    case 12:
    case 20: return style;
    case 16: return 8;
    case 18: return 15;
    case 21: return 48;
    default: return 12;
    }
}
