/*
 * Runs the application frame by frame, headless or in a window, and turns scripted input into
 * touches, keys, text and lifecycle calls. CCHost::run sets up folders, surface and clock,
 * launches the application, then in each frame polls the window, plays the commands that are due,
 * runs the director's main loop and writes the pictures asked for. The window's key, text and
 * lifecycle events use the same CCHost methods as the script. The frame loop runs only if the
 * launch triggers the starter that run has installed.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "CCApplication.h"
#include "CCAutoreleasePool.h"
#include "CCCommon.h"
#include "CCDirector.h"
#include "CCDirectorCaller.h"
#include "CCEGLView.h"
#include "CCEnterKey.h"
#include "CCFileUtils.h"
#include "CCGLRenderer.h"
#include "CCHeadlessGL.h"
#include "CCHost.h"
#include "CCIMEDispatcher.h"
#include "CCKeypadDispatcher.h"
#include "CCPendingWork.h"
#include "CCTime.h"
#include "CCTouchDispatcher.h"
#include "CCWheel.h"
#include "platform/host_window.h"

namespace cocos2d {

namespace {
CCHost* g_current = nullptr;
const int kDefaultHeadlessFrames = 60;

// The writer is built at the first call, so ccSetViewTreeWriter can be used even while other
// files' statics are being initialised. The two probes below work the same way.
CCViewTreeWriter& viewTreeWriter()
{
    static CCViewTreeWriter writer;
    return writer;
}

CCHostBusyProbe& busyProbe()
{
    static CCHostBusyProbe probe;
    return probe;
}

CCViewTextProbe& viewTextProbe()
{
    static CCViewTextProbe probe;
    return probe;
}

bool writeViewTree(const std::string& path)
{
    // An unset writer tests false; the file is then still written, holding just null.
    if (const CCViewTreeWriter& writer = viewTreeWriter()) return writer(path);
    std::string error;
    if (!CCFileUtils::writeFileAtomically(path, "null\n", 0644, &error)) {
        CCLog("Host: cannot write the view tree %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
}  // namespace

namespace {
// Set afresh before each mainLoop call in run and cleared after the loop, so a skip does not
// outlast the run.
bool g_skipsDrawing = false;
}  // namespace

void ccHostSetSkipsDrawing(bool skip)
{
    g_skipsDrawing = skip;
}

bool ccHostSkipsDrawing()
{
    return g_skipsDrawing;
}

void ccSetViewTreeWriter(CCViewTreeWriter writer)
{
    viewTreeWriter() = std::move(writer);
}

void ccSetHostBusyProbe(CCHostBusyProbe probe)
{
    busyProbe() = std::move(probe);
}

void ccSetViewTextProbe(CCViewTextProbe probe)
{
    viewTextProbe() = std::move(probe);
}

void CCHostListener::hostLaunch(CCApplication& app)
{
    app.run();
}

bool ccHostHasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset. Naming an SDL driver counts as a
        // display, so SDL_VIDEODRIVER=dummy passes here without a screen.
        if (value && *value) return true;
    }
    return false;
}

void CCHostListener::hostWillResignActive()
{
    CCDirector::sharedDirector()->pause();
}

void CCHostListener::hostDidBecomeActive()
{
    CCDirector::sharedDirector()->resume();
}

// The state of a run, kept between frames. Input methods and the callbacks installed by run reach
// it through m.
struct CCHost::Impl {
    CCHostOptions options;
    const CCDeviceProfile* profile = nullptr;
    CCHostListener defaultListener;
    CCHostListener* listener = nullptr;
    std::function<void(int)> frameObserver;
    CCInputScript script;
    bool scriptGiven = false;
    // The first command not yet played. It only moves forward, and a waiting command keeps its
    // place here until it is done.
    size_t nextCommand = 0;
    // Frames the script's commands were held back by `settle`; the current one's quiet frames
    // in a row and the frames it has held so far.
    int scriptDelay = 0;
    int quietFrames = 0;
    int settleFrames = 0;
    // Null outside run; the background and foreground calls do nothing while it is.
    CCApplication* app = nullptr;
    std::unique_ptr<HostWindow> window;
    int frame = 0;
    bool started = false;
    bool quit = false;
    bool closeRequested = false;
    // Starts true, so becomeActive does nothing until there has been a resignActive.
    bool active = true;
    bool background = false;
    bool failed = false;
    // Microseconds, starting at 1000 seconds. Only the fixed clock reads or advances it.
    int64_t clockMicros = 1000LL * 1000000LL;
    std::vector<std::string> captures;
    std::vector<std::string> screenshots;
    std::vector<std::string> viewDumps;

    // The listener is a plain pointer that the host never frees, so it must live as long as the
    // host may call it. Null brings back the default, which pauses and resumes the director.
    CCHostListener& lifecycle() { return listener ? *listener : defaultListener; }

    // Design units (origin bottom left) to view points (origin top left).
    void designToPoints(float x, float y, float& px, float& py) const
    {
        const CCEGLView& view = CCEGLView::sharedOpenGLView();
        // With a design scale of 2, a view scale of 1 and a height of 320, the point (100, 300)
        // becomes (200, 40): y is flipped in design units first, then scaled.
        const float k = view.getDesignScale() / view.getViewScale();
        px = x * k;
        py = (view.getSize().height - y) * k;
    }
};

CCHost::CCHost(const CCHostOptions& options) : m(new Impl())
{
    m->options = options;
    // An unknown name leaves the profile null. The constructor cannot report that, so run does,
    // while device() falls back to the first profile.
    m->profile = ccFindDeviceProfile(options.device);
}

CCHost::~CCHost()
{
    // Another host may have become current since, and its pointer must stay.
    if (g_current == this) g_current = nullptr;
}

void CCHost::setFrameObserver(std::function<void(int frame)> observer)
{
    m->frameObserver = std::move(observer);
}

void CCHost::setListener(CCHostListener* listener)
{
    m->listener = listener;
}

void CCHost::setScript(const CCInputScript& script)
{
    m->script = script;
    m->scriptGiven = true;
}

CCHost* CCHost::current()
{
    return g_current;
}

const CCDeviceProfile& CCHost::device() const
{
    return m->profile ? *m->profile : ccDeviceProfiles().front();
}

const CCHostOptions& CCHost::options() const
{
    return m->options;
}

int CCHost::frame() const
{
    return m->frame;
}

namespace {
// Phases are 0 down, 1 move and 2 up; any other number cancels. Positions are already in view
// points.
void sendTouch(int phase, int id, float px, float py)
{
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    const int ids[1] = {id};
    const float xs[1] = {px};
    const float ys[1] = {py};
    switch (phase) {
    case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
    case 1: view.handleTouchesMove(1, ids, xs, ys); break;
    case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
    default: view.handleTouchesCancel(1, ids, xs, ys); break;
    }
}
}  // namespace

// Plays a whole two-finger pinch in one call. The fingers start 40 points either side of the
// centre, so a factor of 1.25 takes them from 80 to 100 points apart. Their ids are 1 and 2, clear
// of the 0 that a scripted tap uses.
void ccSendPinch(float px, float py, float factor)
{
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    const int ids[2] = {1, 2};
    const float half = 40.f;
    const float to = half * factor;
    const float xs0[2] = {px - half, px + half};
    const float xs1[2] = {px - to, px + to};
    const float ys[2] = {py, py};
    view.handleTouchesBegin(2, ids, xs0, ys);
    // This move repeats the starting positions, so the change of distance arrives as a separate,
    // second move.
    view.handleTouchesMove(2, ids, xs0, ys);
    view.handleTouchesMove(2, ids, xs1, ys);
    // Cancelled rather than lifted: a pinch zooms and never taps what lies under a finger.
    view.handleTouchesCancel(2, ids, xs1, ys);
}

// Offers the wheel to the handlers under the cursor first and pinches only if none takes it. No
// notches, or touch dispatch switched off, means that nothing is sent.
void ccSendWheel(float px, float py, float notches)
{
    if (notches == 0.f || !CCTouchDispatcher::sharedDispatcher()->isDispatchEvents()) return;
    const CCPoint ui = CCEGLView::sharedOpenGLView().viewPointToDesign(px, py);
    if (ccDispatchWheel(CCDirector::sharedDirector()->convertToGL(ui), notches)) return;
    // The step is raised to the notches, so turns multiply: two notches give the step squared, and
    // one notch back gives its inverse and undoes one forward.
    ccSendPinch(px, py, std::pow(kCCWheelPinchStep, notches));
}

void CCHost::wheel(float x, float y, float notches)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    ccSendWheel(px, py, notches);
}

void CCHost::pinch(float x, float y, float factor)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    ccSendPinch(px, py, factor);
}

void CCHost::touchDown(int id, float x, float y)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    sendTouch(0, id, px, py);
}

void CCHost::touchMove(int id, float x, float y)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    sendTouch(1, id, px, py);
}

void CCHost::touchUp(int id, float x, float y)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    sendTouch(2, id, px, py);
}

void CCHost::touchCancel(int id, float x, float y)
{
    float px, py;
    m->designToPoints(x, y, px, py);
    sendTouch(3, id, px, py);
}

void CCHost::keyBack()
{
    CCKeypadDispatcher::sharedDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
}

void CCHost::keyMenu()
{
    CCKeypadDispatcher::sharedDispatcher()->dispatchKeypadMSG(kTypeMenuClicked);
}

void CCHost::keyEnter()
{
    // While the keyboard is open the key is its return key.
    if (CCIMEDispatcher::sharedDispatcher()->isKeyboardOpen()) {
        insertText("\n");
    } else {
        ccDispatchEnterKey();
    }
}

void CCHost::insertText(const std::string& utf8)
{
    if (!utf8.empty()) {
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(utf8.c_str(), static_cast<int>(utf8.size()));
    }
}

void CCHost::deleteBackward()
{
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void CCHost::deleteForward()
{
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteForward();
}

void CCHost::moveCaret(int move)
{
    // Moves also arrive as plain numbers from scripts, so the range is checked before the cast.
    // The check relies on Left being the lowest value of the enum and End the highest.
    if (move >= kCCCaretLeft && move <= kCCCaretEnd) {
        CCIMEDispatcher::sharedDispatcher()->dispatchMoveCaret(static_cast<CCCaretMove>(move));
    }
}

void CCHost::selectAll()
{
    CCIMEDispatcher::sharedDispatcher()->dispatchSelectAll();
}

void CCHost::focusNextField(bool backward)
{
    CCIMEDispatcher::sharedDispatcher()->dispatchFocusNextField(backward);
}

// Splits the text at backspaces and sends each run between them whole: "ab\bc" inserts "ab",
// deletes the b and inserts "c". Cutting at this byte cannot split a character, since UTF-8 uses
// no byte below 0x80 inside a longer sequence.
void CCHost::typeText(const std::string& utf8)
{
    // A backspace deletes the character before the cursor, as the key does.
    size_t start = 0;
    // The index goes one past the end so that the last run is sent too. Empty runs, as between two
    // backspaces, are dropped by insertText.
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\b') {
            insertText(utf8.substr(start, i - start));
            if (i < utf8.size()) deleteBackward();
            start = i + 1;
        }
    }
}

void CCHost::resignActive()
{
    // Losing the focus and then going to the background both come here, but the listener hears of
    // it once.
    if (!m->active) return;
    m->active = false;
    m->lifecycle().hostWillResignActive();
}

void CCHost::becomeActive()
{
    if (m->active) return;
    m->active = true;
    m->lifecycle().hostDidBecomeActive();
}

void CCHost::enterBackground()
{
    if (m->background || !m->app) return;
    resignActive();  // the platform resigns before it backgrounds
    m->background = true;
    m->app->applicationDidEnterBackground();
}

void CCHost::enterForeground()
{
    // This does not make the host active again; the caller follows it with becomeActive, as the
    // desktop window does and as a script does with a command of its own.
    if (!m->background || !m->app) return;
    m->background = false;
    m->app->applicationWillEnterForeground();
}

bool CCHost::isActive() const
{
    return m->active;
}

bool CCHost::isInBackground() const
{
    return m->background;
}

bool CCHost::capture(const std::string& path)
{
    // A screen is opaque: blending leaves partial alpha in the surface, which a PNG
    // viewer would show against its own background.
    std::vector<unsigned char> pixels;
    const int w = CCHeadlessGL::width();
    const int h = CCHeadlessGL::height();
    // Four bytes make a pixel, with alpha at 3, 7, 11 and so on; the loop below overwrites just
    // those.
    bool ok = CCHeadlessGL::readPixels(0, 0, w, h, pixels);
    if (ok) {
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        ok = ccWritePNG(path, w, h, pixels.data());
    }
    if (!ok) {
        CCLog("Host: cannot write the capture %s", path.c_str());
        return false;
    }
    return true;
}

// Only sets a flag. Set while the window is polled, it ends the run before that frame is played;
// set later in the frame, it ends the run after the frame's pictures are written.
void CCHost::requestQuit()
{
    m->quit = true;
}

// Unlike requestQuit this is a question: run puts it to the application, which may refuse.
void CCHost::requestClose()
{
    m->closeRequested = true;
}

// Returns an exit code: usage for a bad device or script, no display when the window or GL context
// cannot be had, failed or ok otherwise. The early returns come before g_current and the callbacks
// are set, so apart from the window they have nothing to undo.
int CCHost::run(CCApplication& app)
{
    Impl& s = *m;
    if (!s.profile) {
        CCLog("Host: unknown device '%s'", s.options.device.c_str());
        return kCCHostExitUsage;
    }
    // A script handed over with setScript wins over the path in the options, which is then not
    // even read.
    if (!s.scriptGiven && !s.options.scriptPath.empty()) {
        std::string error;
        if (!s.script.loadFile(s.options.scriptPath, &error)) {
            CCLog("Host: %s", error.c_str());
            return kCCHostExitUsage;
        }
    }
    std::string folderError;
    if (!ccPrepareHostFolders(s.options, &folderError)) {
        CCLog("Host: %s", folderError.c_str());
        return kCCHostExitFailed;
    }
    const bool headless = s.options.headless;
    if (!headless && !ccHostHasDisplay()) {
        CCLog(
            "Host: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
            "run with --headless for a run without a window");
        return kCCHostExitNoDisplay;
    }
    const CCDeviceProfile& device = *s.profile;
    if (!s.options.resourcePath.empty()) CCFileUtils::setResourcePath(s.options.resourcePath);
    if (!s.options.writablePath.empty()) CCFileUtils::setWriteablePath(s.options.writablePath);

    if (!headless) {
        s.window = HostWindow::createDesktop();
        std::string error;
        // The window takes the size in device pixels: 480 points at a scale of 2 make 960.
        const int pxW = static_cast<int>(device.widthPoints * device.screenScale);
        const int pxH = static_cast<int>(device.heightPoints * device.screenScale);
        if (!s.window->open(s.options.title, pxW, pxH, s.options.zoom, &error)) {
            CCLog("Host: %s", error.c_str());
            s.window.reset();
            return kCCHostExitNoDisplay;
        }
    }

    CCEGLViewFrame frame;
    frame.widthInPoints = device.widthPoints;
    frame.heightInPoints = device.heightPoints;
    frame.screenScale = device.screenScale;
    frame.isTablet = device.tablet;
    frame.canSetContentScaleFactor = true;
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    // The frame has to be set before surfaceSize asks the view for its screen size, and the
    // surface has to exist before the renderer is installed.
    view.setFrame(frame);
    auto surfaceSize = [&view](int& w, int& h) {
        // Fractions are cut off, and a side is at least 1 pixel.
        w = std::max(1, static_cast<int>(view.getScreenSize().width));
        h = std::max(1, static_cast<int>(view.getScreenSize().height));
    };
    int sw = 0, sh = 0;
    surfaceSize(sw, sh);
    if (!CCHeadlessGL::init(sw, sh)) {
        CCLog("Host: no OpenGL ES context");
        s.window.reset();
        return kCCHostExitNoDisplay;
    }
    CCGLRenderer::install();

    g_current = this;
    s.app = &app;
    // Headless, or a window given --dt: the clock is the frame count, not the wall.
    const bool fixedClock = headless || s.options.fixedFrameTime;
    if (fixedClock) {
        // The source reads this host's clock through m, so it has to be taken out again before run
        // returns.
        CCTime::setSource([this](cc_timeval* tv) {
            tv->tv_sec = static_cast<long>(m->clockMicros / 1000000);
            tv->tv_usec = static_cast<long>(m->clockMicros % 1000000);
            return true;
        });
    }
    CCIMEDispatcher::sharedDispatcher()->setKeyboardHandler([this](bool open) {
        if (m->window) m->window->setTextInput(open);
    });
    // Must be in place before hostLaunch: the application starts its frame loop during the launch,
    // and the flag set here is what lets the loop below run at all.
    CCDirectorCaller::setStarter([this] { m->started = true; });

    s.lifecycle().hostLaunch(app);

    int limit = s.options.frames;
    if (limit < 0 && headless) {
        // A script whose last command is at frame 100 gets 160 frames, 0 to 159. One with a quit
        // command has no limit, as it ends itself. In a window a negative limit stays and means no
        // end.
        limit = s.script.hasQuit() ? -1 : s.script.lastFrame() + kDefaultHeadlessFrames;
    }
    if (!s.started) CCLog("Host: the application did not start its frame loop");

    const std::vector<CCScriptCommand>& commands = s.script.commands();
    // The last frame is drawn for --capture whenever the run ends, so then every frame is.
    const bool skipUnread = headless && s.options.drawOnlyRead && s.options.capturePath.empty();
    double nextFrameAt = s.window ? s.window->nowSeconds() : 0;
    // A `settle` is done once nothing has been pending at the start of its quiet frames in a row,
    // or, failing the run, once it has held the script the options' settleLimit frames. An
    // `await` is done once a view shows its text at the start of a frame, or, failing the run,
    // once nothing has been pending for its quiet frames in a row without the text, or at the
    // settleLimit.
    bool busy = false;
    // Despite its name this returns true when the command is done waiting. Called once a frame for
    // the command at the head of the script, it counts as it goes: a settle of 3 with nothing
    // pending at frames 10, 11 and 12 is done at 12, having held the script for 2 frames.
    const auto held = [&](const CCScriptCommand& c) {
        const bool shown = c.op == kCCScriptAwait && viewTextProbe() && viewTextProbe()(c.text);
        // Once the text shows, pending work no longer matters to an await. The value also outlives
        // the call: the short sleep at the end of a headless frame depends on it.
        busy = !shown && ((busyProbe() && busyProbe()()) || CCPendingWork::outstanding() > 0);
        s.quietFrames = busy ? 0 : s.quietFrames + 1;
        bool done = c.op == kCCScriptAwait ? shown : s.quietFrames >= c.id;
        // Reached only by an await that has run out of quiet frames. The run goes on with the next
        // command, but its exit code is now a failure.
        if (!done && c.op == kCCScriptAwait && s.quietFrames >= c.id) {
            CCLog("Host: script line %d: \"%s\" not shown once nothing was pending for %d frames", c.line,
                  c.text.c_str(), c.id);
            s.failed = true;
            done = true;
        }
        if (!done && ++s.settleFrames >= s.options.settleLimit) {
            CCLog("Host: script line %d: still busy after %d frames of %s", c.line, s.options.settleLimit,
                  c.op == kCCScriptAwait ? "await" : "settle");
            s.failed = true;
            done = true;
        }
        // Both counts start from zero for the next wait, however this one ended.
        if (done) s.quietFrames = s.settleFrames = 0;
        return done;
    };
    // A limit that follows the script moves with the frames `settle` held it.
    const int limitDelay = s.options.frames < 0 ? 1 : 0;
    // The delay is read again on each pass, so a limit of 160 becomes 165 once waits have held the
    // script for 5 frames. A frame count given in the options does not move.
    for (s.frame = 0; s.started && (limit < 0 || s.frame < limit + limitDelay * s.scriptDelay); ++s.frame) {
        if (s.window) s.window->pollEvents(*this);
        if (s.quit) break;
        bool quitAfterFrame = false;
        bool waiting = false;
        // Commands due in the same frame are played in order before it is drawn. Each frame of
        // waiting pushes the whole rest back by one, which keeps the distances between commands as
        // written.
        while (s.nextCommand < commands.size() && commands[s.nextCommand].frame + s.scriptDelay <= s.frame) {
            const CCScriptCommand& c = commands[s.nextCommand];
            if ((c.op == kCCScriptSettle || c.op == kCCScriptAwait) && !held(c)) {
                ++s.scriptDelay;
                waiting = true;
                // Leaves the loop with nextCommand unmoved, so the same command is asked again in
                // the next frame.
                break;
            }
            ++s.nextCommand;
            switch (c.op) {
            case kCCScriptTap:
                // Down and up come in the same frame, so the application gets no frame between
                // them.
                touchDown(0, c.x, c.y);
                touchUp(0, c.x, c.y);
                break;
            case kCCScriptDown: touchDown(c.id, c.x, c.y); break;
            case kCCScriptMove: touchMove(c.id, c.x, c.y); break;
            case kCCScriptUp: touchUp(c.id, c.x, c.y); break;
            case kCCScriptKeyBack: keyBack(); break;
            case kCCScriptKeyMenu: keyMenu(); break;
            case kCCScriptKeyEnter: keyEnter(); break;
            case kCCScriptKeyCaret: moveCaret(c.id); break;
            case kCCScriptKeyDelete: deleteForward(); break;
            case kCCScriptKeySelectAll: selectAll(); break;
            case kCCScriptKeyTab: focusNextField(c.id != 0); break;
            case kCCScriptText: typeText(c.text); break;
            case kCCScriptResign: resignActive(); break;
            case kCCScriptActivate: becomeActive(); break;
            case kCCScriptBackground: enterBackground(); break;
            case kCCScriptForeground: enterForeground(); break;
            case kCCScriptCapture: s.captures.push_back(c.text); break;
            // A screenshot shows the window and a capture the GL surface; with no window the
            // surface stands in.
            case kCCScriptScreenshot: (s.window ? s.screenshots : s.captures).push_back(c.text); break;
            // The frame is still finished, so later commands due in it and its pictures are not
            // lost.
            case kCCScriptQuit: quitAfterFrame = true; break;
            case kCCScriptPinch: pinch(c.x, c.y, c.factor); break;
            case kCCScriptWheel: wheel(c.x, c.y, c.factor); break;
            case kCCScriptViews: s.viewDumps.push_back(c.text); break;
            case kCCScriptClose: requestClose(); break;
            case kCCScriptSettle:
            case kCCScriptAwait: break;
            }
        }
        if (s.closeRequested) {
            // Cleared before asking, so that after a refusal the next request is put to the
            // application again.
            s.closeRequested = false;
            if (app.applicationShouldTerminate()) quitAfterFrame = true;
        }

        int w = 0, h = 0;
        surfaceSize(w, h);
        // The view's screen size can change between frames, and the surface has to follow before
        // anything is drawn on it.
        if (w != CCHeadlessGL::width() || h != CCHeadlessGL::height()) CCHeadlessGL::resize(w, h);

        // Advanced before mainLoop, so the first frame already sees one step. The step is rounded
        // to whole microseconds each time: 1/60 second adds 16667, and 60 frames make 1000020.
        if (fixedClock) s.clockMicros += static_cast<int64_t>(std::llround(s.options.frameTime * 1e6));
        CCDirector* director = CCDirector::sharedDirector();
        // Drawn: the frames a capture or view dump reads, and each frame before a command (one
        // that stops the drawing, as going to the background does, leaves that frame's pixels).
        // A held `settle` counts as a command next only when the next frame may end it; a held
        // `await` never (when a text shows cannot be told ahead).
        const bool commandNext =
            s.nextCommand < commands.size() && commands[s.nextCommand].frame + s.scriptDelay <= s.frame + 1 &&
            (!waiting ||
             (commands[s.nextCommand].op == kCCScriptSettle && s.quietFrames + 1 >= commands[s.nextCommand].id));
        // With nothing to read and the next command at frame 7, frame 5 is skipped and frame 6 is
        // drawn.
        ccHostSetSkipsDrawing(skipUnread && s.captures.empty() && s.viewDumps.empty() && !commandNext);
        director->mainLoop();  // draws while animating; drains the autorelease pool always
        if (s.frameObserver) s.frameObserver(s.frame);

        // Has to follow mainLoop, as present copies the surface just drawn. The window's
        // screenshots are taken in there, from its own output.
        if (s.window && !s.window->present(s.screenshots)) s.failed = true;
        s.screenshots.clear();
        for (const std::string& path : s.captures) {
            if (!capture(path)) s.failed = true;
        }
        s.captures.clear();
        for (const std::string& path : s.viewDumps) {
            if (!writeViewTree(path)) s.failed = true;
        }
        s.viewDumps.clear();

        if (quitAfterFrame || s.quit || director->isEnded()) {
            // The break skips the loop's own increment, so this finished frame is counted here.
            ++s.frame;
            break;
        }
        // Headless, waiting on a reply: the frames need not spin while another process answers.
        if (waiting && busy && !s.window) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (s.window && !fixedClock) {
            const double interval = director->isAnimating() ? director->getAnimationInterval() : 1.0 / 60;
            // Adds to the planned time rather than to the current one, so an oversleep shortens
            // the next wait and the rate holds. With a fixed clock there is no wait here.
            nextFrameAt += interval > 0 ? interval : 1.0 / 60;
            const double now = s.window->nowSeconds();
            if (nextFrameAt > now) {
                s.window->sleepSeconds(nextFrameAt - now);
            } else if (now - nextFrameAt > 0.25) {
                nextFrameAt = now;  // fell far behind: do not catch up
            }
        }
    }
    // Without a frame loop a window stays up, empty, until it is closed.
    while (!s.started && s.window && !s.quit) {
        s.window->pollEvents(*this);
        s.window->sleepSeconds(1.0 / 30);
    }

    ccHostSetSkipsDrawing(false);
    // Taken before the application shuts down, while the last frame is still on the surface.
    if (!s.options.capturePath.empty() && !capture(s.options.capturePath)) s.failed = true;
    app.applicationWillTerminate();

    // The starter, the keyboard handler and the clock source all hold this host, so they are
    // removed before it can be destroyed.
    CCDirectorCaller::setStarter(nullptr);
    CCIMEDispatcher::sharedDispatcher()->setKeyboardHandler(nullptr);
    if (fixedClock) CCTime::setSource(nullptr);
    s.window.reset();
    s.app = nullptr;
    g_current = nullptr;
    // An application that never started its frame loop counts as failed, even if nothing else went
    // wrong.
    if (!s.started) return kCCHostExitFailed;
    return s.failed ? kCCHostExitFailed : kCCHostExitOk;
}

}  // namespace cocos2d
