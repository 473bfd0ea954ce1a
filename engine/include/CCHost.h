#pragma once
// The host that runs an application: a desktop window (SDL2) or a headless run (EGL
// pbuffer, fixed frame time, input script, PNG capture). Both share one frame loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace cocos2d {

class CCApplication;

// A device the host pretends to be.
struct CCDeviceProfile {
    const char* name;   // "phone", "phone-hd", "phone5", "tablet"
    float widthPoints;  // landscape
    float heightPoints;
    float screenScale;  // pixels per point
    bool tablet;        // tablet interface idiom
    const char* model;  // hardware model string
};

const std::vector<CCDeviceProfile>& ccDeviceProfiles();

// Whether the environment names a display a window can open on (DISPLAY, WAYLAND_DISPLAY,
// or a video driver asked for by SDL_VIDEODRIVER).
bool ccHostHasDisplay();
// Null for an unknown name.
const CCDeviceProfile* ccFindDeviceProfile(const std::string& name);
// A pinch around a view point (points, origin top left): fingers 1 and 2 at +-40 points go
// to +-40 * factor and are cancelled, so no button under them is tapped (the window's mouse
// wheel and the script's pinch).
void ccSendPinch(float px, float py, float factor);
// One notch of the mouse wheel zooms by this factor (in for notches away from the player).
constexpr float kCCWheelPinchStep = 1.1f;
// The mouse wheel at a view point (points, origin top left), notches positive away from the
// player: a list under the point scrolls (ccDispatchWheel, CCWheel.h); elsewhere it is a pinch
// by kCCWheelPinchStep per notch, which zooms the map about the point.
void ccSendWheel(float px, float py, float notches);

// One command of an input script (format: docs/input-script.md).
enum CCScriptOp {
    kCCScriptTap,
    kCCScriptDown,
    kCCScriptMove,
    kCCScriptUp,
    kCCScriptKeyBack,
    kCCScriptKeyMenu,
    kCCScriptText,
    kCCScriptResign,
    kCCScriptActivate,
    kCCScriptBackground,
    kCCScriptForeground,
    kCCScriptCapture,
    kCCScriptScreenshot,
    kCCScriptQuit,
    kCCScriptPinch,
    kCCScriptViews,
    kCCScriptWheel,
    kCCScriptKeyEnter,
    kCCScriptKeyCaret,   // id: the CCCaretMove
    kCCScriptKeyDelete,  // the delete key
    kCCScriptClose,      // the window's close button
    kCCScriptKeySelectAll,
    kCCScriptKeyTab,  // id: 1 backward
    kCCScriptSettle,  // id: the quiet frames asked for
    kCCScriptAwait,   // text: the text awaited; id: the quiet frames it may take after all is done
};

struct CCScriptCommand {
    CCScriptOp op;
    int frame = 0;  // runs before this frame is drawn (captures: after it is drawn)
    int id = 0;     // finger
    float x = 0.f;  // design units, origin bottom left
    float y = 0.f;
    std::string text;    // text to type, or a file name
    float factor = 1.f;  // pinch: the fingers' distance grows by this; wheel: the notches
    int line = 0;
};

// Writes the view tree for the script's `views FILE` (the view kit installs one; false when
// the file could not be written). Without a writer the file holds "null".
using CCViewTreeWriter = std::function<bool(const std::string& path)>;
void ccSetViewTreeWriter(CCViewTreeWriter writer);

// Whether a view shown by the application shows the text (the view kit installs one): what the
// script's `await` waits for. Without a probe no text shows.
using CCViewTextProbe = std::function<bool(const std::string& text)>;
void ccSetViewTextProbe(CCViewTextProbe probe);

// What the script's `settle` waits for: true while the application waits on something outside
// it (the network's replies), besides the work of other threads (CCPendingWork.h). Without a
// probe nothing else is pending.
using CCHostBusyProbe = std::function<bool()>;
void ccSetHostBusyProbe(CCHostBusyProbe probe);

class CCInputScript {
public:
    // False with "line N: ..." in *error; the script is then empty.
    bool parse(const std::string& source, std::string* error);
    bool loadFile(const std::string& path, std::string* error);
    const std::vector<CCScriptCommand>& commands() const { return m_commands; }
    bool hasQuit() const;
    // The frame of the last command (0 when empty).
    int lastFrame() const;

private:
    std::vector<CCScriptCommand> m_commands;
};

// Frames that tick (tasks, the scheduler, scene changes) but draw nothing: a headless host
// sets it for the frames whose pixels nobody reads.
void ccHostSetSkipsDrawing(bool skip);
bool ccHostSkipsDrawing();

struct CCHostOptions {
    bool headless = false;
    std::string device = "phone";
    // Frames to run; -1: desktop until the window closes, headless until the script
    // quits (or 60 frames past its last command; 60 without a script).
    int frames = -1;
    double frameTime = 1.0 / 60;  // headless: the clock moves by this every frame
    // --dt given: a window's clock moves by frameTime every frame too, frames drawn without pause
    bool fixedFrameTime = false;
    std::string scriptPath;
    std::string capturePath;  // PNG of the last frame
    // Headless: frames that no capture or view dump reads tick without being drawn.
    bool drawOnlyRead = false;
    // The most frames a script's `settle` holds it; past them the run fails.
    int settleLimit = 20000;
    float zoom = 1.f;          // desktop window size over the device's pixels
    std::string resourcePath;  // bundle root; empty keeps the default
    std::string writablePath;  // writable folder; empty keeps the default
    std::string title = "Kelmora";
};

// The command line of the host programs: the shared table of options (cli::CommandLine).
// Programs share the host's options (ccAddHostOptions) and add their own, one call per option.
using CCCommandLine = cli::CommandLine;

// The options every host program takes, stored into `options`: --headless, --device NAME,
// --zoom Z, --frames N, --dt S, --script FILE, --capture FILE.png, --bundle DIR, --data DIR.
void ccAddHostOptions(CCCommandLine& line, CCHostOptions& options);

// Parses the host's options alone; `out` is left as it was on failure.
bool ccParseHostOptions(int argc, const char* const* argv, CCHostOptions& out, std::string* error,
                        std::vector<std::string>* rest = nullptr);
std::string ccHostUsage(const char* program);

// Whether a file can be made at the path: its folder exists and may be written, and the path
// is no folder. False with the reason ("no folder /x", "/x/y is a folder", ...).
bool ccCanCreateFile(const std::string& path, std::string* why);

// Checks the files of the options before a run, so that a mistake is told at once rather
// than after it: the input script must be read and understood, and the capture's place must
// take a file (ccCanCreateFile). False with one message.
bool ccCheckHostFiles(const CCHostOptions& options, std::string* error);

// Checks the folders of the options before a run: the bundle must be a folder; the
// writable folder is made absolute, created when missing and must be writable. False with
// one message.
bool ccPrepareHostFolders(CCHostOptions& options, std::string* error);

// The platform's lifecycle steps that are not the application's own virtuals.
class CCHostListener {
public:
    virtual ~CCHostListener() = default;
    // The launch, once the device, the GL context and the window are up and before the
    // first frame. Default: app.run(). A shell that builds its own views around the run
    // overrides this and calls app.run() itself; without a run the host draws no frame.
    virtual void hostLaunch(CCApplication& app);
    // Default: pauses the director.
    virtual void hostWillResignActive();
    // Default: resumes the director.
    virtual void hostDidBecomeActive();
};

// Exit codes of CCHost::run.
enum {
    kCCHostExitOk = 0,
    kCCHostExitFailed = 1,     // the application did not start, a capture or the script failed
    kCCHostExitNoDisplay = 2,  // no window system or no GL
    kCCHostExitUsage = 64,
};

class CCHost {
public:
    explicit CCHost(const CCHostOptions& options);
    ~CCHost();
    CCHost(const CCHost&) = delete;
    CCHost& operator=(const CCHost&) = delete;

    // Not owned; null restores the default steps.
    void setListener(CCHostListener* listener);
    // Called after every frame (drawn or not, also in the background) with its number.
    void setFrameObserver(std::function<void(int frame)> observer);
    // A script given directly (replaces the options' script file).
    void setScript(const CCInputScript& script);

    // Sets up the device, the GL context and the window, launches the application through
    // the listener's hostLaunch (its run() starts the frame loop), runs the frames and tells
    // the application it terminates. A windowed run without a display (DISPLAY and
    // WAYLAND_DISPLAY unset, no SDL_VIDEODRIVER asked for) says so and returns
    // kCCHostExitNoDisplay before anything else. Returns an exit code.
    int run(CCApplication& app);

    // The host running now, or null.
    static CCHost* current();
    const CCDeviceProfile& device() const;
    const CCHostOptions& options() const;
    // Frames drawn so far.
    int frame() const;

    // Input in design units (origin bottom left), as the window or the script gives it.
    void touchDown(int id, float x, float y);
    void touchMove(int id, float x, float y);
    void touchUp(int id, float x, float y);
    void touchCancel(int id, float x, float y);
    // Two fingers 80 points apart around (x, y) move apart or together by factor, all in one
    // frame: down, a move where they are, a move to the new distance, up.
    void pinch(float x, float y, float factor);
    // The mouse wheel at (x, y), as ccSendWheel.
    void wheel(float x, float y, float notches);
    void keyBack();
    void keyMenu();
    // The enter key: while the keyboard is open its return key (a "\n" typed), else the
    // top-most dialog's default answer (ccDispatchEnterKey, CCEnterKey.h).
    void keyEnter();
    void insertText(const std::string& utf8);
    void deleteBackward();
    // The delete key and the caret keys (Left, Right, Home, End) for the attached text field.
    void deleteForward();
    void moveCaret(int move);
    // Selects the whole text of the attached text field (Ctrl+A).
    void selectAll();
    // Tab and Shift+Tab: the next or previous field of the attached field's form.
    void focusNextField(bool backward);
    // insertText, with every backspace character ('\b') a deleteBackward instead.
    void typeText(const std::string& utf8);
    // Lifecycle; repeated steps are ignored (resign while inactive ...).
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    bool isActive() const;
    bool isInBackground() const;
    // The picture of the last drawn frame as PNG.
    bool capture(const std::string& path);
    // Ends the run after the current frame.
    void requestQuit();
    // The window's close button: the application decides in the next frame whether the run
    // ends (CCApplication::applicationShouldTerminate).
    void requestClose();

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

}  // namespace cocos2d
