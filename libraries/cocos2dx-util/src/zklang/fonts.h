#pragma once

// Font choice of the interface by text kind and language. East Asian languages (ja, zh, ko)
// use the system font, named by the empty string.

namespace zkutil {
extern const char* const kDecorativeFontFile;
extern const char* const kSerifFontFile;
}  // namespace zkutil

// Font file for a text kind: 0 and 1 decorative, 2 serif, 3 serif except East Asian,
// 4 and above the system font. Asks the device locale on every call.
const char* getFontName(int kind);
// Font size in design units for a text style id.
int getFontSize(int style);
