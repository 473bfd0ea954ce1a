// Headless GL ES 1.1 through EGL on Mesa's surfaceless platform.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "CCCommon.h"
#include "CCConfiguration.h"
#include "CCGL.h"
#include "CCHeadlessGL.h"

namespace cocos2d {

// Framebuffer objects are an extension in ES 1.1, so their functions are looked up at run time.
// These pointers stay null until init() reaches loadExtensions(), and shutdown() does not clear
// them.
PFNGLGENFRAMEBUFFERSOESPROC ccglGenFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSOESPROC ccglDeleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFEROESPROC ccglBindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DOESPROC ccglFramebufferTexture2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSOESPROC ccglCheckFramebufferStatus = nullptr;
PFNGLGENRENDERBUFFERSOESPROC ccglGenRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSOESPROC ccglDeleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFEROESPROC ccglBindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEOESPROC ccglRenderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC ccglFramebufferRenderbuffer = nullptr;
PFNGLGENERATEMIPMAPOESPROC ccglGenerateMipmap = nullptr;

namespace {

// The one headless context with its display and pbuffer. The context field doubles as the "is GL
// there" flag that the methods below test.
struct HeadlessState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
    int maxTexture = 0;
};

HeadlessState& state()
{
    static HeadlessState s;
    return s;
}

template <class T>
void loadProc(T& fn, const char* name)
{
    // eglGetProcAddress() may return a pointer even for a function the driver lacks, so a non-null
    // result does not prove support.
    fn = reinterpret_cast<T>(eglGetProcAddress(name));
}

void loadExtensions()
{
    loadProc(ccglGenFramebuffers, "glGenFramebuffersOES");
    loadProc(ccglDeleteFramebuffers, "glDeleteFramebuffersOES");
    loadProc(ccglBindFramebuffer, "glBindFramebufferOES");
    loadProc(ccglFramebufferTexture2D, "glFramebufferTexture2DOES");
    loadProc(ccglCheckFramebufferStatus, "glCheckFramebufferStatusOES");
    loadProc(ccglGenRenderbuffers, "glGenRenderbuffersOES");
    loadProc(ccglDeleteRenderbuffers, "glDeleteRenderbuffersOES");
    loadProc(ccglBindRenderbuffer, "glBindRenderbufferOES");
    loadProc(ccglRenderbufferStorage, "glRenderbufferStorageOES");
    loadProc(ccglFramebufferRenderbuffer, "glFramebufferRenderbufferOES");
    loadProc(ccglGenerateMipmap, "glGenerateMipmapOES");
}

// Loading the software rasteriser's shader compiler runs the static constructors spread over
// its whole library, which leaves most of its code resident though little of it runs again.
// Its executable pages (clean, read from the file) are given back; the ones a compile needs
// later are read in again when it runs.
void releaseCompilerStartupCode()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char perms[8] = {0};
        int pathAt = 0;
        // A line holds the address range, permissions, offset, device, inode and path. The starred
        // fields are skipped, and %n stores where the path begins. %n does not count in the
        // result, so 3 is the full score and pathAt shows whether the scan got to the end.
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt <= 0) continue;
        // Only private mappings that are executable and not writable qualify. Their pages can be
        // read back from the file, while dropping a changed data page would lose its contents.
        if (std::strcmp(perms, "r-xp") != 0 || !std::strstr(line + pathAt, "/libLLVM")) continue;
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
    std::fclose(maps);
}

// Returns EGL_NO_SURFACE on failure and leaves the logging to the caller, who also owns the
// surface and has to make it current.
EGLSurface makeSurface(HeadlessState& s, int w, int h)
{
    const EGLint attrs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    return eglCreatePbufferSurface(s.display, s.config, attrs);
}

}  // namespace

bool CCHeadlessGL::init(int widthPx, int heightPx)
{
    HeadlessState& s = state();
    if (widthPx <= 0 || heightPx <= 0) {
        CCLog("headless GL: bad surface size %dx%d", widthPx, heightPx);
        return false;
    }
    // A second init() only resizes. As resize() turns to init() only when there is no context, the
    // two cannot call each other without end.
    if (s.context != EGL_NO_CONTEXT) return resize(widthPx, heightPx);

    s.display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (s.display == EGL_NO_DISPLAY) {
        CCLog("headless GL: no surfaceless display (0x%x)", eglGetError());
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(s.display, &major, &minor)) {
        CCLog("headless GL: eglInitialize failed (0x%x)", eglGetError());
        // This display was never initialised, so it is just forgotten here; shutdown() would try
        // to terminate it.
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    // The colour and depth sizes are minimums, so the chosen config may have more bits.
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  16,
                                  EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(s.display, configAttrs, &s.config, 1, &count) || count < 1) {
        CCLog("headless GL: no ES 1 RGBA8 pbuffer config");
        // From here on the display is initialised, so failures go through shutdown(), which copes
        // with whichever parts exist and leaves the state ready for another init().
        shutdown();
        return false;
    }
    // eglCreateContext() makes a context for the API bound at that moment, so this has to come
    // first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    s.context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, contextAttrs);
    if (s.context == EGL_NO_CONTEXT) {
        CCLog("headless GL: no ES 1.1 context (0x%x)", eglGetError());
        shutdown();
        return false;
    }
    s.surface = makeSurface(s, widthPx, heightPx);
    if (s.surface == EGL_NO_SURFACE || !eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
        CCLog("headless GL: no surface %dx%d (0x%x)", widthPx, heightPx, eglGetError());
        shutdown();
        return false;
    }
    s.width = widthPx;
    s.height = heightPx;
    loadExtensions();
    GLint maxTex = 0;
    // GL can be queried only now that the context is current. The limit also goes to
    // CCConfiguration, where CCApplication::shouldUseHDAssets() compares it with 2048.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    s.maxTexture = maxTex;
    CCConfiguration::sharedConfiguration()->setMaxTextureSize(maxTex);
    glViewport(0, 0, widthPx, heightPx);
    ccGLSetDefaultState();
    releaseCompilerStartupCode();
    return true;
}

bool CCHeadlessGL::resize(int widthPx, int heightPx)
{
    HeadlessState& s = state();
    if (s.context == EGL_NO_CONTEXT) return init(widthPx, heightPx);
    if (widthPx <= 0 || heightPx <= 0) return false;
    // The surface is kept when the size is the same, but the context is still bound to the calling
    // thread.
    if (widthPx == s.width && heightPx == s.height) return makeCurrent();
    // The new surface is created and bound before the old one is destroyed, so a failure leaves
    // the old surface and the recorded size in place. The old pixels are not copied over.
    EGLSurface fresh = makeSurface(s, widthPx, heightPx);
    if (fresh == EGL_NO_SURFACE) {
        CCLog("headless GL: no surface %dx%d (0x%x)", widthPx, heightPx, eglGetError());
        return false;
    }
    if (!eglMakeCurrent(s.display, fresh, fresh, s.context)) {
        eglDestroySurface(s.display, fresh);
        return false;
    }
    eglDestroySurface(s.display, s.surface);
    s.surface = fresh;
    s.width = widthPx;
    s.height = heightPx;
    // GL sets the viewport by itself only when a context is first made current, so a new surface
    // size needs this call.
    glViewport(0, 0, widthPx, heightPx);
    return true;
}

void CCHeadlessGL::shutdown()
{
    HeadlessState& s = state();
    if (s.display != EGL_NO_DISPLAY) {
        // EGL puts off destroying a surface or context that is still current, so both are unbound
        // first.
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s.surface != EGL_NO_SURFACE) eglDestroySurface(s.display, s.surface);
        if (s.context != EGL_NO_CONTEXT) eglDestroyContext(s.display, s.context);
        eglTerminate(s.display);
        eglReleaseThread();
    }
    // Back to the defaults, so isReady() turns false and a later init() starts from the beginning.
    s = HeadlessState();
}

bool CCHeadlessGL::isReady()
{
    return state().context != EGL_NO_CONTEXT;
}
int CCHeadlessGL::width()
{
    return state().width;
}
int CCHeadlessGL::height()
{
    return state().height;
}
int CCHeadlessGL::maxTextureSize()
{
    return state().maxTexture;
}

bool CCHeadlessGL::makeCurrent()
{
    HeadlessState& s = state();
    if (s.context == EGL_NO_CONTEXT) return false;
    // A context can be current on only one thread at a time, so this fails while another thread
    // holds it.
    return eglMakeCurrent(s.display, s.surface, s.surface, s.context) == EGL_TRUE;
}

bool CCHeadlessGL::isCurrentOnThisThread()
{
    HeadlessState& s = state();
    // GL calls act on the calling thread's current context, so it is not enough that a context
    // exists.
    return s.context != EGL_NO_CONTEXT && eglGetCurrentContext() == s.context;
}

void CCHeadlessGL::swapBuffers()
{
    HeadlessState& s = state();
    if (s.context == EGL_NO_CONTEXT) return;
    // A pbuffer has no back buffer to show; finishing makes the frame readable.
    glFinish();
}

bool CCHeadlessGL::readPixels(int x, int y, int w, int h, std::vector<unsigned char>& rgba)
{
    // The caller's vector is left untouched when this check or the read below fails.
    if (!isCurrentOnThisThread() || w <= 0 || h <= 0) return false;
    std::vector<unsigned char> raw(static_cast<size_t>(w) * h * 4);
    // Rows must come without padding, as the copy below counts on exactly w * 4 bytes per row. The
    // setting stays in force afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // An error still pending from an earlier GL call shows up here too and makes the read fail.
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows run bottom to top; images run top to bottom.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int r = 0; r < h; ++r) {
        // With h = 3, output rows 0, 1 and 2 come from raw rows 2, 1 and 0.
        std::memcpy(rgba.data() + static_cast<size_t>(r) * row, raw.data() + static_cast<size_t>(h - 1 - r) * row, row);
    }
    return true;
}

bool CCHeadlessGL::saveFramebufferPNG(const std::string& path)
{
    std::vector<unsigned char> pixels;
    // Reads whichever framebuffer is bound, but with the size of the surface. If the context is
    // not current on this thread, no file is written.
    if (!readPixels(0, 0, width(), height(), pixels)) return false;
    return ccWritePNG(path, width(), height(), pixels.data());
}

}  // namespace cocos2d
