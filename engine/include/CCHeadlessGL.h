#pragma once
#include <string>
#include <vector>

namespace cocos2d {

// An off-screen OpenGL ES 1.1 context: an EGL pbuffer on Mesa's surfaceless platform
// (RGBA8 colour, 16-bit depth). Needs no window system. One per process, used from
// the thread that created it.
class CCHeadlessGL {
public:
    // Creates the context and a surface of the given pixel size and makes them current.
    // An existing context is resized instead. False (with a log line) when EGL fails.
    static bool init(int widthPx, int heightPx);
    // Destroys surface and context; textures made in it become invalid.
    static void shutdown();
    static bool isReady();
    static int width();
    static int height();
    // New surface size; the context and its textures stay.
    static bool resize(int widthPx, int heightPx);
    static bool makeCurrent();
    // True when the calling thread has the context current.
    static bool isCurrentOnThisThread();
    static void swapBuffers();
    // The maximum texture size of the context (0 without one).
    static int maxTextureSize();

    // Reads a rectangle of the bound framebuffer as RGBA8, rows top to bottom.
    static bool readPixels(int x, int y, int w, int h, std::vector<unsigned char>& rgba);
    // Reads the whole surface and writes it as a PNG (rows top to bottom).
    static bool saveFramebufferPNG(const std::string& path);
};

// Writes RGBA8 pixels (rows top to bottom) as an 8-bit RGBA PNG. False on any I/O
// or encoder failure; a failed write removes the partial file.
bool ccWritePNG(const std::string& path, int width, int height, const unsigned char* rgba);

}  // namespace cocos2d
