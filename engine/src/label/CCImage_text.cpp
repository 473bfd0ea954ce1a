#include "CCCommon.h"
#include "CCImage.h"
#include "label/text_renderer.h"

namespace cocos2d {

bool CCImage::initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                             int fontSize)
{
    return initWithString(text, width, height, alignMask, fontName, fontSize, 0);
}

bool CCImage::initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                             int fontSize, int outlineWidth)
{
    if (!text) return false;
    text::TextRequest request;
    request.text = text;
    request.width = width;
    request.height = height;
    switch (static_cast<int>(alignMask) & 0x0f) {
    case 1: request.align = text::kHAlignLeft; break;
    case 2: request.align = text::kHAlignRight; break;
    default: request.align = text::kHAlignCenter; break;
    }
    request.fontName = fontName;
    request.fontSize = fontSize;
    request.outline = outlineWidth;
    request.contentScale = CC_CONTENT_SCALE_FACTOR();
    text::TextBitmap bitmap;
    if (!text::renderText(request, bitmap)) return false;
    setPixels(std::move(bitmap.rgba), bitmap.width, bitmap.height, true, true);
    return true;
}

}  // namespace cocos2d
