/*
 * Draws the demo's sprite sheet in memory, writes it as a PNG to a temporary folder and registers
 * its frames with the engine. loadSheet() sizes a Canvas by the content scale, drawSheet() paints
 * it in points, and the frame table there names the same rectangles, so the two must change
 * together. The folder and file names stay in globals until removeSheet() deletes both.
 */
#include "demo_sheet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "cocos2d.h"

using namespace cocos2d;

namespace demo {

namespace {

// Set by loadSheet(). Empty names mean there is nothing for removeSheet() to delete.
std::string g_folder;
std::string g_file;

// A picture of four bytes per pixel, RGBA, transparent until painted. w and h are pixels, while
// the shape methods take points and multiply by k.
struct Canvas {
    int w, h;
    float k;  // pixels per point
    std::vector<unsigned char> px;

    // px is sized from w and h, so it must stay declared after them. A sheet of 256 by 128 points
    // at scale 2 gives 512 by 256 pixels, or 524288 bytes.
    Canvas(int wPoints, int hPoints, float scale)
        : w(static_cast<int>(wPoints * scale)), h(static_cast<int>(hPoints * scale)), k(scale),
          px(static_cast<size_t>(w) * h * 4, 0)
    {
    }
    // Points with y up inside the sheet, as the frames are laid out.
    void dot(int x, int y, unsigned char r, unsigned char g, unsigned char b)
    {
        // The coordinates are pixels here, already scaled. Shapes may reach past the edge, because
        // anything outside is dropped.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    // A filled rectangle in points (origin top left of the sheet).
    void rect(float x, float y, float rw, float rh, unsigned char r, unsigned char g, unsigned char b)
    {
        for (int yy = static_cast<int>(y * k); yy < static_cast<int>((y + rh) * k); ++yy) {
            for (int xx = static_cast<int>(x * k); xx < static_cast<int>((x + rw) * k); ++xx) dot(xx, yy, r, g, b);
        }
    }
    void circle(float cx, float cy, float radius, unsigned char r, unsigned char g, unsigned char b)
    {
        for (int yy = static_cast<int>((cy - radius) * k); yy <= static_cast<int>((cy + radius) * k); ++yy) {
            for (int xx = static_cast<int>((cx - radius) * k); xx <= static_cast<int>((cx + radius) * k); ++xx) {
                // Measures from the pixel's centre, converted back to points, so the disc is even
                // on all sides.
                const float dx = (xx + 0.5f) / k - cx;
                const float dy = (yy + 0.5f) / k - cy;
                if (dx * dx + dy * dy <= radius * radius) dot(xx, yy, r, g, b);
            }
        }
    }
    // A triangle pointing up: apex (cx, top), base from x0 to x1 at bottom.
    void roof(float cx, float top, float x0, float x1, float bottom, unsigned char r, unsigned char g, unsigned char b)
    {
        for (int yy = static_cast<int>(top * k); yy < static_cast<int>(bottom * k); ++yy) {
            // t runs from 0 at the apex to 1 at the base. For the house, at y = 19, t is 0.5 and
            // the row spans x = 19 to 45.
            const float t = ((yy + 0.5f) / k - top) / (bottom - top);
            const float left = cx + (x0 - cx) * t;
            const float right = cx + (x1 - cx) * t;
            for (int xx = static_cast<int>(left * k); xx < static_cast<int>(right * k); ++xx) dot(xx, yy, r, g, b);
        }
    }
};

// Later shapes paint over earlier ones, so the door follows the wall and the button's face follows
// its border.
void drawSheet(Canvas& c)
{
    // Frames keep a gap of 4 points so filtering never reads a neighbour.
    // house (0, 0, 64, 64)
    c.rect(12, 30, 40, 30, 170, 120, 70);
    c.roof(32, 6, 6, 58, 32, 190, 50, 40);
    c.rect(27, 42, 10, 18, 90, 60, 30);
    // tree (64, 0, 64, 64)
    c.rect(92, 40, 8, 22, 110, 80, 40);
    c.circle(96, 26, 20, 50, 150, 60);
    // flag0 / flag1 (128 and 192)
    for (int i = 0; i < 2; ++i) {
        const float x = 128.f + 64.f * i;
        c.rect(x + 14, 6, 4, 56, 200, 200, 200);
        for (int col = 0; col < 30; ++col) {
            // One full sine over the 30 columns, 3 points high; the half turn added for flag1
            // inverts it, so alternating the frames looks like waving.
            const float wave = 3.f * std::sin((col / 30.f) * 6.2832f + i * 3.1416f);
            c.rect(x + 18 + col, 8 + wave, 1, 18, 40, 90, 200);
        }
    }
    // button (0, 68, 128, 40): gold with a darker border
    c.rect(0, 68, 128, 40, 120, 90, 20);
    c.rect(3, 71, 122, 34, 230, 190, 60);
    // dot (136, 68, 16, 16)
    c.circle(144, 76, 7, 255, 255, 255);
}

}  // namespace

bool loadSheet(float contentScale)
{
    // mkdtemp() writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/engine-demo-XXXXXX";
    if (!mkdtemp(folder)) {
        CCLog("demo: cannot make a temporary folder");
        return false;
    }
    g_folder = folder;
    // The -hd suffix is the engine's mark for double-resolution images.
    g_file = g_folder + (contentScale == 2.f ? "/sheet-hd.png" : "/sheet.png");
    Canvas canvas(256, 128, contentScale);
    drawSheet(canvas);
    if (!ccWritePNG(g_file, canvas.w, canvas.h, canvas.px.data())) {
        CCLog("demo: cannot write %s", g_file.c_str());
        return false;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(g_file.c_str());
    if (!texture) return false;
    struct Frame {
        const char* name;
        CCRect rect;  // points, origin top left
    };
    const Frame frames[] = {
        {"house", CCRect(0, 0, 64, 64)},   {"tree", CCRect(64, 0, 64, 64)},    {"flag0", CCRect(128, 0, 64, 64)},
        {"flag1", CCRect(192, 0, 64, 64)}, {"button", CCRect(0, 68, 128, 40)}, {"dot", CCRect(136, 68, 16, 16)},
    };
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const Frame& f : frames) cache->addSpriteFrame(CCSpriteFrame::frameWithTexture(texture, f.rect), f.name);
    return true;
}

void removeSheet()
{
    // The file goes first because rmdir() removes only an empty folder. Clearing the names makes a
    // second call harmless.
    if (!g_file.empty()) std::remove(g_file.c_str());
    if (!g_folder.empty()) rmdir(g_folder.c_str());
    g_file.clear();
    g_folder.clear();
}

}  // namespace demo
