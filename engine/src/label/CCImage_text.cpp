/*
 * Connects CCImage to the text renderer: one method renders a string into the image's pixels,
 * another gives the size of that bitmap without drawing it. Both build their request in
 * textRequest(), so the measured size and the rendered size follow from the same values.
 */
#include "CCCommon.h"
#include "CCImage.h"
#include "label/text_renderer.h"

namespace cocos2d {

bool CCImage::initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                             int fontSize)
{
    return initWithString(text, width, height, alignMask, fontName, fontSize, 0);
}

namespace {

// The request keeps the caller's text pointer, so the string must outlive its use.
text::TextRequest textRequest(const char* text, int width, int height, CCImage::ETextAlign alignMask,
                              const char* fontName, int fontSize, int outlineWidth)
{
    text::TextRequest request;
    request.text = text;
    request.width = width;
    request.height = height;
    // Only the low four bits choose the horizontal alignment: 0x12 gives 2, right, while 0x13
    // gives 3 and falls to centre.
    switch (static_cast<int>(alignMask) & 0x0f) {
    case 1: request.align = text::kHAlignLeft; break;
    case 2: request.align = text::kHAlignRight; break;
    default: request.align = text::kHAlignCenter; break;
    }
    request.fontName = fontName;
    request.fontSize = fontSize;
    request.outline = outlineWidth;
    request.contentScale = CC_CONTENT_SCALE_FACTOR();
    return request;
}

}  // namespace

bool CCImage::initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                             int fontSize, int outlineWidth)
{
    if (!text) return false;
    const text::TextRequest request = textRequest(text, width, height, alignMask, fontName, fontSize, outlineWidth);
    text::TextBitmap bitmap;
    // On failure the image keeps the pixels it had.
    if (!text::renderText(request, bitmap)) return false;
    setPixels(std::move(bitmap.rgba), bitmap.width, bitmap.height, true, true);
    return true;
}

bool CCImage::measureString(const char* text, int width, int height, const char* fontName, int fontSize,
                            int outlineWidth, long& outWidth, long& outHeight)
{
    if (!text) return false;
    // Alignment moves lines within the bitmap but does not change its size, so a fixed one will
    // do.
    return text::bitmapSize(textRequest(text, width, height, kAlignCenter, fontName, fontSize, outlineWidth), outWidth,
                            outHeight);
}

}  // namespace cocos2d
