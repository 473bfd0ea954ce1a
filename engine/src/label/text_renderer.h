#pragma once
// Text layout and rasterisation with FreeType; fonts found through fontconfig.
#include <string>
#include <vector>

#include "CCImage.h"

namespace cocos2d {
namespace text {

enum HorizontalAlign {
    kHAlignLeft = 1,
    kHAlignRight = 2,
    kHAlignCenter = 3,
};

struct TextRequest {
    const char* text = nullptr;  // UTF-8
    int width = 0;               // wrap width in pixels, 0 = unconstrained
    int height = 0;              // 0 = from the text
    HorizontalAlign align = kHAlignCenter;
    const char* fontName = nullptr;
    int fontSize = 0;  // pixels
    int outline = 0;   // pixels
    float contentScale = 1.f;
};

struct TextBitmap {
    PixelBuffer rgba;  // premultiplied, rows top to bottom (handed to the image as it is)
    int width = 0;
    int height = 0;
    int margin = 0;     // p: 0 for system fonts, 4 x content scale for bundle fonts
    int drawCount = 0;  // times the text was drawn into the bitmap
};

// What a font name resolves to.
struct ResolvedFont {
    std::string file;
    int index = 0;
    bool bundle = false;  // a TrueType file of the application bundle
};

// Renders the request; false (with a log line where useful) when the text is null, no
// font can be loaded or the bitmap would be empty or too large.
bool renderText(const TextRequest& request, TextBitmap& out);

// The size in pixels of the bitmap renderText makes of the request, also when that bitmap would
// be too large to make; false when the text is null, no font can be loaded or the size is empty.
bool bitmapSize(const TextRequest& request, long& width, long& height);

// The font a name resolves to (system name, bundle file, "MarkerFelt-Wide", system font).
bool resolveFont(const char* fontName, ResolvedFont& out);

// Text size in pixels (width, height) as the renderer measures it.
bool measureText(const char* text, int width, const char* fontName, int fontSize, int& outWidth, int& outHeight);

// Where a text caret stands in the bitmap renderText makes of the request, in pixels from its
// upper left: after the last character (trailing spaces included) or before the first one.
struct CaretSpot {
    int x = 0;
    int top = 0;
    int height = 0;
    int bitmapHeight = 0;  // of the bitmap renderText makes (0 for no text)
};
bool caretSpot(const TextRequest& request, bool atEnd, CaretSpot& out);
// The caret before the text's code point `index` (at or past the end: after the text).
bool caretSpotAt(const TextRequest& request, size_t index, CaretSpot& out);
// The caret place (a code point index) nearest to a point of that bitmap, in pixels from its
// upper left: before the character whose left half holds x, on the line at y.
bool caretIndexAt(const TextRequest& request, int x, int y, size_t& index);

// Drops every loaded face (tests; fonts load again on demand).
void purgeFonts();

}  // namespace text
}  // namespace cocos2d
