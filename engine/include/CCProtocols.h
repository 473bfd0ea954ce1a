#pragma once
#include "ccTypes.h"

namespace cocos2d {

// Colour and opacity of a node; fades and tints need their target to have it.
class CCRGBAProtocol {
public:
    virtual ~CCRGBAProtocol() = default;
    virtual void setColor(const ccColor3B& color) = 0;
    virtual const ccColor3B& getColor() = 0;
    virtual unsigned char getOpacity() = 0;
    virtual void setOpacity(unsigned char opacity) = 0;
    // Whether opacity also scales the colour (premultiplied textures).
    virtual void setIsOpacityModifyRGB(bool value) = 0;
    virtual bool getIsOpacityModifyRGB() = 0;
};

// Horizontal and vertical mirroring (sprites); CCFlipX / CCFlipY need their target to have it.
class CCFlipProtocol {
public:
    virtual ~CCFlipProtocol() = default;
    virtual void setFlipX(bool flip) = 0;
    virtual void setFlipY(bool flip) = 0;
    virtual bool isFlipX() = 0;
    virtual bool isFlipY() = 0;
};

}  // namespace cocos2d
