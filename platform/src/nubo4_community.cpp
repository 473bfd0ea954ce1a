/*
 * Simulates a community panel that is attached to a view and reports to two delegates. The methods
 * work on the registered service instance from panel(), not on their own object, so all callers
 * share one attached flag and one pair of delegates. Expanding, collapsing and taking a screenshot
 * need an attached panel and the matching delegate, and call it at once. Removing the panel clears
 * both delegates.
 */
#include "platform/nubo4_community.h"

#include "platform/call_recorder.h"
#include "platform/services.h"

namespace platform {

namespace {
Nubo4Community& panel()
{
    return service<Nubo4Community>();
}
}  // namespace

std::unique_ptr<Nubo4Community> Nubo4Community::createDefault()
{
    return std::make_unique<Nubo4Community>();
}

// The view is only tested for null and not kept. Adding again replaces the view delegate but
// leaves the screenshot delegate, which may be registered before or after.
void Nubo4Community::addToParentView(const void* view, Nubo4CommunityViewDelegate* delegate)
{
    Nubo4Community& p = panel();
    p.m_attached = true;
    p.m_viewDelegate = delegate;
    recordCall(kServiceName, "addToParentView",
               std::move(CallArgs().set("view", view != nullptr).set("delegate", delegate != nullptr)));
}

void Nubo4Community::registerScreenshotDelegate(Nubo4CommunityScreenshotDelegate* delegate)
{
    panel().m_screenshotDelegate = delegate;
    recordCall(kServiceName, "registerScreenshotDelegate", std::move(CallArgs().set("delegate", delegate != nullptr)));
}

void Nubo4Community::removeFromParentView()
{
    Nubo4Community& p = panel();
    // Recorded before the state is cleared, so the entry shows whether there was a panel to
    // remove.
    recordCall(kServiceName, "removeFromParentView", std::move(CallArgs().set("attached", p.m_attached)));
    p.m_attached = false;
    p.m_viewDelegate = nullptr;
    // A panel that is added again needs its screenshot delegate registered again.
    p.m_screenshotDelegate = nullptr;
}

bool Nubo4Community::isAttached()
{
    return panel().m_attached;
}

// True means the delegate was told. The attempt is recorded even when nobody is there to tell.
bool Nubo4Community::expand()
{
    Nubo4Community& p = panel();
    recordCall(kServiceName, "expand", std::move(CallArgs().set("attached", p.m_attached)));
    if (!p.m_attached || !p.m_viewDelegate) return false;
    p.m_viewDelegate->nubo4CommunityViewExpanded();
    return true;
}

bool Nubo4Community::collapse()
{
    Nubo4Community& p = panel();
    recordCall(kServiceName, "collapse", std::move(CallArgs().set("attached", p.m_attached)));
    if (!p.m_attached || !p.m_viewDelegate) return false;
    p.m_viewDelegate->nubo4CommunityViewCollapsed();
    return true;
}

cocos2d::CCObject* Nubo4Community::requestScreenshot()
{
    Nubo4Community& p = panel();
    cocos2d::CCObject* image = nullptr;
    // The delegate is asked before the call is recorded, because the entry says whether an image
    // came back. The pointer is passed on without a retain or release.
    if (p.m_attached && p.m_screenshotDelegate) image = p.m_screenshotDelegate->nubo4CommuntiyScreenshot();
    recordCall(kServiceName, "screenshot", std::move(CallArgs().set("image", image != nullptr)));
    return image;
}

}  // namespace platform
