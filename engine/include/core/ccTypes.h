/*
 * Plain value types for colours, vertices, texture coordinates, quads and pixel formats, with
 * small inline makers and converters. The structs have no constructors, so braces fill the members
 * in declaration order; reordering fields would silently change what existing initialisers mean.
 */
#pragma once
#include <cstdint>

#include "CCGeometry.h"

namespace cocos2d {

typedef float ccTime;

struct ccColor3B {
    uint8_t r, g, b;
};
struct ccColor4B {
    uint8_t r, g, b, a;
};
struct ccColor4F {
    float r, g, b, a;
};

inline ccColor3B ccc3(uint8_t r, uint8_t g, uint8_t b)
{
    return ccColor3B{r, g, b};
}
inline ccColor4B ccc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return ccColor4B{r, g, b, a};
}
inline ccColor4F ccc4F(float r, float g, float b, float a)
{
    return ccColor4F{r, g, b, a};
}
inline ccColor4F ccc4FFromccc3B(ccColor3B c)
{
    // Bytes 0 to 255 map to 0 to 1, so 255 gives 1 and 51 gives 0.2. Dividing by a float avoids
    // integer division, and alpha is opaque because the source has none.
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f};
}
inline ccColor4F ccc4FFromccc4B(ccColor4B c)
{
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
}
inline bool operator==(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
inline bool operator!=(const ccColor3B& a, const ccColor3B& b)
{
    return !(a == b);
}

// Being static, these constants exist once per source file that includes the header, which avoids
// duplicate definitions at link time.
static const ccColor3B ccWHITE = {255, 255, 255};
static const ccColor3B ccYELLOW = {255, 255, 0};
static const ccColor3B ccBLUE = {0, 0, 255};
static const ccColor3B ccGREEN = {0, 255, 0};
static const ccColor3B ccRED = {255, 0, 0};
static const ccColor3B ccMAGENTA = {255, 0, 255};
static const ccColor3B ccBLACK = {0, 0, 0};
static const ccColor3B ccORANGE = {255, 127, 0};
static const ccColor3B ccGRAY = {166, 166, 166};

struct ccVertex2F {
    float x, y;
};
struct ccVertex3F {
    float x, y, z;
};
struct ccTex2F {
    float u, v;
};

struct ccV2F_C4B_T2F {
    ccVertex2F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
struct ccV3F_C4B_T2F {
    ccVertex3F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
// Corners of a quad: top left, bottom left, top right, bottom right.
struct ccV3F_C4B_T2F_Quad {
    ccV3F_C4B_T2F tl, bl, tr, br;
};
// The corner order differs from ccV3F_C4B_T2F_Quad, which starts at the top left. Copy between the
// two by member name, not by position.
struct ccV2F_C4B_T2F_Quad {
    ccV2F_C4B_T2F bl, br, tl, tr;
};
struct ccT2F_Quad {
    ccTex2F bl, br, tl, tr;
};

// Blend factors are GL enums; kept as plain integers so this header needs no GL.
struct ccBlendFunc {
    unsigned int src;
    unsigned int dst;
};

enum CCTextAlignment {
    CCTextAlignmentLeft,
    CCTextAlignmentCenter,
    CCTextAlignmentRight,
};

// Values count up from 0, so an entry inserted in the middle renumbers those after it. Default
// shares its value with RGBA8888, so one switch cannot have a case for both.
enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_Automatic = 0,
    kCCTexture2DPixelFormat_RGBA8888,
    kCCTexture2DPixelFormat_RGB888,
    kCCTexture2DPixelFormat_RGB565,
    kCCTexture2DPixelFormat_A8,
    kCCTexture2DPixelFormat_I8,
    kCCTexture2DPixelFormat_AI88,
    kCCTexture2DPixelFormat_RGBA4444,
    kCCTexture2DPixelFormat_RGB5A1,
    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

}  // namespace cocos2d
