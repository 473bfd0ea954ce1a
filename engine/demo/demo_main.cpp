// engine-demo: the engine in a window or headless.
//   engine-demo [--headless] [--device tablet] [--frames N] [--dt S] [--script s.txt] [--capture out.png]
//               [--bundle DIR] [--data DIR]
#include <cstdio>
#include <string>

#include "CCHost.h"
#include "cocos2d.h"
#include "demo_scene.h"
#include "demo_sheet.h"

using namespace cocos2d;

namespace {

// Connects the host's life cycle to the director. Launching sets up the view and display scale,
// then the sheet, then the first scene; entering the background stops the animation and returning
// starts it again.
class DemoApplication : public CCApplication {
public:
    bool initInstance() override { return true; }

    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(&CCEGLView::sharedOpenGLView());
        director->enableRetinaDisplay(true);
        director->setDisplayFPS(false);
        director->setDepthTest(false);
        director->setProjection(kCCDirectorProjection2D);
        director->setAnimationInterval(1.0 / 60);
        director->enableRetinaDisplay(true);
        // The sheet is drawn at the content scale, so this follows the retina setting. It also
        // precedes mainScene(), which looks its frames up by name. On failure the launch reports
        // false.
        if (!demo::loadSheet(director->getContentScaleFactor())) return false;
        const CCSize win = director->getWinSize();
        CCLog("demo: design size %.0fx%.0f, content scale %.0f, device %s", win.width, win.height,
              director->getContentScaleFactor(), CCHost::current() ? CCHost::current()->device().model : "?");
        director->runWithScene(demo::mainScene());
        return true;
    }
    void applicationDidEnterBackground() override
    {
        CCLog("demo: background");
        CCDirector::sharedDirector()->stopAnimation();
    }
    void applicationWillEnterForeground() override
    {
        CCLog("demo: foreground");
        CCDirector::sharedDirector()->startAnimation();
    }
    void applicationWillTerminate() override { CCLog("demo: terminate"); }
};

}  // namespace

int main(int argc, char** argv)
{
    CCHostOptions options;
    options.title = "engine-demo";
    CCCommandLine line;
    ccAddHostOptions(line, options);
    // Built before parsing, because both the error path and the help path print it.
    const std::string usage = line.usage("engine-demo", "Shows the engine: a sprite sheet, labels, a menu and a fade.");
    std::string error;
    if (!line.parse(argc, argv, &error)) {
        std::fprintf(stderr, "engine-demo: %s\n%s", error.c_str(), usage.c_str());
        return kCCHostExitUsage;
    }
    if (line.helpAsked()) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    // Checked after the help request, so help is printed whatever the file options say.
    if (!ccCheckHostFiles(options, &error)) {
        std::fprintf(stderr, "engine-demo: %s\n", error.c_str());
        return kCCHostExitUsage;
    }
    int code = kCCHostExitFailed;
    {
        // The block ends the host and application before the sheet's files are removed; host is
        // destroyed first, then app.
        DemoApplication app;
        CCHost host(options);
        code = host.run(app);
        // These run while the host still exists. The director goes first because its scenes use
        // the cached frames and textures, and the autorelease pools are emptied last.
        CCDirector::purgeSharedDirector();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCPoolManager::getInstance()->finalize();
    }
    demo::removeSheet();
    return code;
}
