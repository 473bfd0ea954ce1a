#pragma once
// The publisher's player community panel: the heads-up display adds it with the game's
// delegates and removes it when the map is left. The stand-in records its calls; expand(),
// collapse() and requestScreenshot() play the panel's side (the player opens or closes it,
// posts a screenshot).
#include <memory>
#include <string>

namespace cocos2d {
class CCObject;
}

namespace platform {

class Nubo4CommunityViewDelegate {
public:
    virtual ~Nubo4CommunityViewDelegate() = default;
    virtual void nubo4CommunityViewExpanded() = 0;
    virtual void nubo4CommunityViewCollapsed() = 0;
};

class Nubo4CommunityScreenshotDelegate {
public:
    virtual ~Nubo4CommunityScreenshotDelegate() = default;
    // An image (one reference owned by the caller) or null: the panel then looks for a
    // shared screenshot itself.
    virtual cocos2d::CCObject* nubo4CommuntiyScreenshot() = 0;
};

class Nubo4Community {
public:
    static constexpr const char* kServiceName = "community";

    // The panel's class operations. Delegates are not owned.
    static void addToParentView(const void* view, Nubo4CommunityViewDelegate* delegate);
    static void registerScreenshotDelegate(Nubo4CommunityScreenshotDelegate* delegate);
    static void removeFromParentView();

    // ---- the panel's side ----
    static bool isAttached();
    // Calls the view delegate when the panel is attached; false otherwise.
    static bool expand();
    static bool collapse();
    // Asks the screenshot delegate (attached panel only); the image or null, owned by the caller.
    static cocos2d::CCObject* requestScreenshot();

    // The service slot (reset with the platform).
    static std::unique_ptr<Nubo4Community> createDefault();
    virtual ~Nubo4Community() = default;

private:
    bool m_attached = false;
    Nubo4CommunityViewDelegate* m_viewDelegate = nullptr;
    Nubo4CommunityScreenshotDelegate* m_screenshotDelegate = nullptr;
};

}  // namespace platform
