#pragma once
#include <string>

#include "CCNode.h"
#include "ccTypes.h"

namespace cocos2d {

class CCImage;
class CCSprite;
class CCTexture2D;

typedef enum {
    kCCImageFormatJPG = 0,
    kCCImageFormatPNG = 1,
    kCCImageFormatRawData = 2,
} tCCImageFormat;

// A texture to draw into. Between begin() and end() nodes visited draw into the texture
// at the same pixel positions they have on screen: begin() pushes the modelview matrix,
// multiplies an orthographic matrix with the ratios window pixels / texture pixels onto it,
// sets the viewport to the texture and binds its framebuffer; end() binds the previous
// framebuffer, pops the matrix and restores the viewport. Its sprite shows the texture.
class CCRenderTexture : public CCNode {
public:
    CCRenderTexture();
    ~CCRenderTexture() override;

    // Size in points; the texture holds size x content scale pixels.
    static CCRenderTexture* renderTextureWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format);
    static CCRenderTexture* renderTextureWithWidthAndHeight(int w, int h);
    bool initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Clears the texture (begin, clear, end).
    void clear(float r, float g, float b, float a);

    // Writes the texture to the writable folder + name; JPEG by default. False when
    // reading or writing fails (an older file of that name stays).
    bool saveBuffer(const char* name);
    bool saveBuffer(int format, const char* name);
    // The pixels as a new image (caller releases), rows top to bottom; null on failure.
    CCImage* newCCImage();

    CCSprite* getSprite() { return m_pSprite; }
    void setSprite(CCSprite* sprite);

private:
    unsigned int m_uFBO;
    int m_nOldFBO;
    int m_oldViewport[4];
    CCTexture2D* m_pTexture;
    CCSprite* m_pSprite;
    CCTexture2DPixelFormat m_ePixelFormat;
    bool m_bActive;
};

}  // namespace cocos2d
