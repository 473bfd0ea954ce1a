#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CCCommon.h"
#include "CCEGLView.h"
#include "CCHeadlessGL.h"
#include "CCHost.h"
#include "CCIMEDelegate.h"
#include "CCIMEDispatcher.h"
#include "platform/host_window.h"

namespace cocos2d {

namespace {

const int kMouseFinger = 0;

// Frees libdbus's global state when SDL quits (SDL 2.30 and later; older ones ignore it).
// The window is the process' only D-Bus user.
const char* const kShutdownDBusOnQuitHint = "SDL_SHUTDOWN_DBUS_ON_QUIT";

// A window showing the GL surface through SDL's software renderer (the surface is
// read back every frame), so no GL context of the window system is needed.
class DesktopWindow : public HostWindow {
public:
    ~DesktopWindow() override { close(); }

    bool open(const std::string& title, int pxWidth, int pxHeight, float zoom, std::string* error) override
    {
        // Without this X aborts when the software renderer takes the window surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(kShutdownDBusOnQuitHint, "1");
        // Closing the window is the application's to grant; SDL_QUIT is left to signals.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) {
                *error = std::string("no display available (") + SDL_GetError() +
                         "); run with --headless for a run without a window";
            }
            return false;
        }
        m_videoUp = true;
        // SDL falls back to drivers without a screen; only take them when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* requested = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) &&
            !(requested && !SDL_strcmp(requested, driver))) {
            if (error) *error = "no display available; run with --headless for a run without a window";
            close();
            return false;
        }
        m_pxWidth = pxWidth;
        m_pxHeight = pxHeight;
        m_zoom = zoom;
        m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, static_cast<int>(std::lround(pxWidth * zoom))),
                                    std::max(1, static_cast<int>(std::lround(pxHeight * zoom))), SDL_WINDOW_RESIZABLE);
        if (m_window) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_window || !m_renderer) {
            if (error) {
                *error = std::string("cannot open a window (") + SDL_GetError() +
                         "); run with --headless for a run without a window";
            }
            close();
            return false;
        }
        SDL_StopTextInput();
        // A zoom larger than the display opens as large as fits.
        zoomBy(1.0f);
        CCLog("Host: window %dx%d (device %dx%d pixels)", static_cast<int>(std::lround(pxWidth * m_zoom)),
              static_cast<int>(std::lround(pxHeight * m_zoom)), pxWidth, pxHeight);
        return true;
    }

    void pollEvents(CCHost& host) override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: host.requestQuit(); break;
            case SDL_WINDOWEVENT: windowEvent(host, e.window); break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    // A press while a touch is down: its release went elsewhere.
                    cancelMouseTouch(e.button.x, e.button.y);
                    m_awaitRelease = m_releaseMissed = false;
                    m_mouseDown = true;
                    mouseTouch(0, e.button.x, e.button.y);
                }
                break;
            case SDL_MOUSEMOTION: mouseMotion(e.motion.x, e.motion.y); break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                if (m_mouseDown) {
                    m_mouseDown = false;
                    mouseTouch(2, e.button.x, e.button.y);
                } else if (m_awaitRelease) {
                    // The release of a cancelled touch.
                    m_awaitRelease = false;
                } else if (m_releaseMissed) {
                    // SDL took the press for the one it still held down: the click is a tap.
                    m_releaseMissed = false;
                    mouseTouch(0, e.button.x, e.button.y);
                    mouseTouch(2, e.button.x, e.button.y);
                }
                break;
            case SDL_MOUSEWHEEL: wheel(e.wheel.y); break;
            case SDL_KEYDOWN:
                if (!clipboardKey(host, e.key.keysym)) key(host, e.key.keysym.sym, e.key.repeat != 0);
                break;
            case SDL_TEXTINPUT: host.insertText(e.text.text); break;
            default: break;
            }
        }
    }

    bool present(const std::vector<std::string>& screenshots) override
    {
        const int w = CCHeadlessGL::width();
        const int h = CCHeadlessGL::height();
        if (!CCHeadlessGL::readPixels(0, 0, w, h, m_pixels)) return screenshots.empty();
        if (!m_texture || w != m_texW || h != m_texH) {
            if (m_texture) SDL_DestroyTexture(m_texture);
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            m_texW = w;
            m_texH = h;
            if (!m_texture) return screenshots.empty();
        }
        SDL_UpdateTexture(m_texture, nullptr, m_pixels.data(), w * 4);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        const SDL_Rect dst = imageRect();
        SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
        bool ok = true;
        for (const std::string& path : screenshots) ok = screenshot(path) && ok;
        SDL_RenderPresent(m_renderer);
        return ok;
    }

    void setTextInput(bool on) override
    {
        if (on) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }

    void sleepSeconds(double seconds) override
    {
        if (seconds > 0) SDL_Delay(static_cast<Uint32>(seconds * 1000.0));
    }

    double nowSeconds() override
    {
        return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
    }

private:
    void close()
    {
        if (m_texture) SDL_DestroyTexture(m_texture);
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_window) SDL_DestroyWindow(m_window);
        m_texture = nullptr;
        m_renderer = nullptr;
        m_window = nullptr;
        if (m_videoUp) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
            m_videoUp = false;
        }
    }

    // Where the device screen lies in the window: scaled to fit, centred.
    SDL_Rect imageRect()
    {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(m_renderer, &ow, &oh);
        const double scale = std::min(static_cast<double>(ow) / m_pxWidth, static_cast<double>(oh) / m_pxHeight);
        SDL_Rect r;
        r.w = std::max(1, static_cast<int>(std::lround(m_pxWidth * scale)));
        r.h = std::max(1, static_cast<int>(std::lround(m_pxHeight * scale)));
        r.x = (ow - r.w) / 2;
        r.y = (oh - r.h) / 2;
        return r;
    }

    // A window position in the view's points (origin top left).
    void windowToPoints(int x, int y, float& px, float& py)
    {
        const SDL_Rect r = imageRect();
        const CCEGLViewFrame& f = CCEGLView::sharedOpenGLView().getFrame();
        px = static_cast<float>(static_cast<double>(x - r.x) * f.widthInPoints / r.w);
        py = static_cast<float>(static_cast<double>(y - r.y) * f.heightInPoints / r.h);
    }

    void touches(int phase, int n, const int ids[], const float xs[], const float ys[])
    {
        CCEGLView& view = CCEGLView::sharedOpenGLView();
        switch (phase) {
        case 0: view.handleTouchesBegin(n, ids, xs, ys); break;
        case 1: view.handleTouchesMove(n, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(n, ids, xs, ys); break;
        default: view.handleTouchesCancel(n, ids, xs, ys); break;
        }
    }

    void mouseTouch(int phase, int x, int y)
    {
        float px, py;
        windowToPoints(x, y, px, py);
        const int ids[1] = {kMouseFinger};
        touches(phase, 1, ids, &px, &py);
    }

    // The left button as the window system has it now (SDL's own state misses a release
    // made while another window held the pointer).
    static bool leftButtonHeld() { return (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }

    // A press or release (`type`) of the left button waits in the queue (the window system
    // sends it before it answers the question about the button, so ask about the button first).
    static bool buttonQueued(Uint32 type)
    {
        SDL_PumpEvents();
        SDL_Event events[8];
        const int n = SDL_PeepEvents(events, 8, SDL_PEEKEVENT, type, type);
        for (int i = 0; i < n; ++i) {
            if (events[i].button.button == SDL_BUTTON_LEFT) return true;
        }
        return false;
    }

    void mouseMotion(int x, int y)
    {
        if (m_mouseDown) {
            if (leftButtonHeld() || buttonQueued(SDL_MOUSEBUTTONUP)) {
                mouseTouch(1, x, y);
            } else {
                // The button came up where the window did not hear it.
                cancelMouseTouch(x, y);
            }
            return;
        }
        if (!m_awaitRelease && !m_releaseMissed) return;
        const bool held = leftButtonHeld();
        if (m_awaitRelease && !held && !buttonQueued(SDL_MOUSEBUTTONUP)) {
            // The cancelled touch's release went elsewhere.
            m_awaitRelease = false;
            m_releaseMissed = true;
        }
        if (m_releaseMissed && held && !buttonQueued(SDL_MOUSEBUTTONDOWN)) {
            // Pressed again: SDL swallowed the press, the touch starts at the first move.
            m_releaseMissed = false;
            m_mouseDown = true;
            mouseTouch(0, x, y);
        }
    }

    // Ends the mouse's touch without a tap, as a cancelled touch: nothing under it is pressed
    // and a drag stops where it was. A release still to come ends nothing more; while SDL
    // still holds the button down, it takes the next press for that one.
    void cancelMouseTouch(int x, int y)
    {
        if (!m_mouseDown) return;
        m_mouseDown = false;
        if (leftButtonHeld()) {
            m_awaitRelease = true;
        } else {
            m_releaseMissed = true;
        }
        mouseTouch(3, x, y);
    }

    // The wheel at the cursor: scrolls the list under it, else zooms about it.
    void wheel(int notches)
    {
        if (notches == 0) return;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        float cx, cy;
        windowToPoints(mx, my, cx, cy);
        ccSendWheel(cx, cy, static_cast<float>(notches));
    }

    // While a text field has the keyboard, Ctrl+A selects its whole text, Ctrl+C copies its
    // text and Ctrl+V pastes the clipboard's first line at the caret.
    bool clipboardKey(CCHost& host, const SDL_Keysym& key)
    {
        if (!(key.mod & KMOD_CTRL) || !SDL_IsTextInputActive()) return false;
        if (key.sym == SDLK_a) {
            host.selectAll();
            return true;
        }
        if (key.sym == SDLK_c) {
            SDL_SetClipboardText(CCIMEDispatcher::sharedDispatcher()->getContentText());
            return true;
        }
        if (key.sym != SDLK_v) return false;
        if (char* clip = SDL_GetClipboardText()) {
            std::string text(clip);
            SDL_free(clip);
            text = text.substr(0, text.find_first_of("\r\n"));
            host.insertText(text);
        }
        return true;
    }

    // The keys that edit the text of the field that has the keyboard; false for other keys.
    static bool editKey(CCHost& host, SDL_Keycode sym)
    {
        switch (sym) {
        case SDLK_BACKSPACE: host.deleteBackward(); return true;
        case SDLK_DELETE: host.deleteForward(); return true;
        case SDLK_LEFT: host.moveCaret(kCCCaretLeft); return true;
        case SDLK_RIGHT: host.moveCaret(kCCCaretRight); return true;
        case SDLK_HOME: host.moveCaret(kCCCaretHome); return true;
        case SDLK_END: host.moveCaret(kCCCaretEnd); return true;
        case SDLK_TAB: host.focusNextField((SDL_GetModState() & KMOD_SHIFT) != 0); return true;
        default: return false;
        }
    }

    // A held key repeats for editing and zooming only: one press of Escape, F1 or Return is one
    // answer, however long it is held.
    void key(CCHost& host, SDL_Keycode sym, bool repeat)
    {
        if (repeat &&
            (sym == SDLK_ESCAPE || sym == SDLK_F1 || sym == SDLK_F11 || sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
            return;
        }
        if (SDL_IsTextInputActive() && editKey(host, sym)) return;
        switch (sym) {
        case SDLK_ESCAPE: host.keyBack(); break;
        case SDLK_F1: host.keyMenu(); break;
        case SDLK_F11: toggleFullscreen(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: host.keyEnter(); break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            if (!SDL_IsTextInputActive() && !isFullscreen()) zoomBy(1.25f);
            break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            if (!SDL_IsTextInputActive() && !isFullscreen()) zoomBy(0.8f);
            break;
        default: break;
        }
    }

    bool isFullscreen() const { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

    // F11: the whole display (the picture letterboxed in it) and back to the window as it was.
    void toggleFullscreen()
    {
        const bool on = !isFullscreen();
        if (on) {
            SDL_GetWindowPosition(m_window, &m_windowed.x, &m_windowed.y);
            SDL_GetWindowSize(m_window, &m_windowed.w, &m_windowed.h);
        }
        if (SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            CCLog("Host: cannot %s full screen (%s)", on ? "go" : "leave", SDL_GetError());
            return;
        }
        // Without a window manager nothing else puts the window back as it was.
        if (!on && m_windowed.w > 0) {
            SDL_SetWindowSize(m_window, m_windowed.w, m_windowed.h);
            SDL_SetWindowPosition(m_window, m_windowed.x, m_windowed.y);
        }
    }

    // The window grows or shrinks about its centre and stays whole on its display: it grows
    // no larger than the display's usable area and moves back onto it.
    void zoomBy(float factor)
    {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(m_window, &x, &y);
        SDL_GetWindowSize(m_window, &w, &h);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0) {
            top = left = bottom = right = 0;
        }
        float zoom = std::min(8.f, std::max(0.25f, m_zoom * factor));
        SDL_Rect usable{0, 0, 0, 0};
        const int display = SDL_GetWindowDisplayIndex(m_window);
        const bool bounded =
            display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0;
        if (bounded) {
            const float fits = std::min(static_cast<float>(usable.w - left - right) / m_pxWidth,
                                        static_cast<float>(usable.h - top - bottom) / m_pxHeight);
            zoom = std::max(0.25f, std::min(zoom, fits));
        }
        m_zoom = zoom;
        const int nw = std::max(1, static_cast<int>(std::lround(m_pxWidth * m_zoom)));
        const int nh = std::max(1, static_cast<int>(std::lround(m_pxHeight * m_zoom)));
        int nx = x + (w - nw) / 2;
        int ny = y + (h - nh) / 2;
        if (bounded) {
            nx = std::max(usable.x + left, std::min(nx, usable.x + usable.w - right - nw));
            ny = std::max(usable.y + top, std::min(ny, usable.y + usable.h - bottom - nh));
        }
        SDL_SetWindowSize(m_window, nw, nh);
        SDL_SetWindowPosition(m_window, nx, ny);
    }

    void windowEvent(CCHost& host, const SDL_WindowEvent& e)
    {
        switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // The button's release may go to another window: the touch ends here.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            cancelMouseTouch(x, y);
            host.resignActive();
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!host.isInBackground()) host.becomeActive();
            break;
        case SDL_WINDOWEVENT_MINIMIZED: host.enterBackground(); break;
        case SDL_WINDOWEVENT_RESTORED:
            if (host.isInBackground()) {
                host.enterForeground();
                host.becomeActive();
            }
            break;
        case SDL_WINDOWEVENT_CLOSE: host.requestClose(); break;
        default: break;
        }
    }

    bool screenshot(const std::string& path)
    {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(m_renderer, &ow, &oh);
        std::vector<unsigned char> px(static_cast<size_t>(ow) * oh * 4);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), ow * 4) != 0) {
            CCLog("Host: cannot read the window (%s)", SDL_GetError());
            return false;
        }
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        if (!ccWritePNG(path, ow, oh, px.data())) {
            CCLog("Host: cannot write the screenshot %s", path.c_str());
            return false;
        }
        return true;
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_texW = 0;
    int m_texH = 0;
    int m_pxWidth = 1;
    int m_pxHeight = 1;
    float m_zoom = 1.f;
    bool m_videoUp = false;
    bool m_mouseDown = false;
    SDL_Rect m_windowed{0, 0, 0, 0};  // the window before it went full screen
    // A touch was cancelled with the button still down: its release is still to come, or it
    // went elsewhere and SDL still holds the button down.
    bool m_awaitRelease = false;
    bool m_releaseMissed = false;
    std::vector<unsigned char> m_pixels;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::createDesktop()
{
    return std::unique_ptr<HostWindow>(new DesktopWindow());
}

}  // namespace cocos2d
