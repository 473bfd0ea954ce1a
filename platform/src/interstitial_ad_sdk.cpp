/*
 * Simulates an interstitial ad service from a script of events, without showing an ad. Loading,
 * presenting and dismissing only put events in m_pending; dispatchEvents later applies them and
 * tells the delegates, so a delegate is not called from inside those methods. A controller has to
 * receive Loaded before present does anything, and has to be presented before dismiss does.
 * Controllers are found by id, and an id that is not found makes these calls do nothing.
 */
#include "platform/interstitial_ad_sdk.h"

#include <algorithm>

#include "platform/call_recorder.h"

namespace platform {

// The switch has no default, so a compiler can warn when an enumerator is not handled; a value
// outside the enum falls through to "unknown".
const char* interstitialEventName(InterstitialEvent event)
{
    switch (event) {
    case InterstitialEvent::Loaded: return "loaded";
    case InterstitialEvent::Failed: return "failed";
    case InterstitialEvent::WillPresentScreen: return "willPresentScreen";
    case InterstitialEvent::DidDismissScreen: return "didDismissScreen";
    case InterstitialEvent::WillPresentModal: return "willPresentModal";
    case InterstitialEvent::DidDismissModal: return "didDismissModal";
    case InterstitialEvent::WillLeaveApplication: return "willLeaveApplication";
    }
    return "unknown";
}

std::unique_ptr<IInterstitialAdSdk> IInterstitialAdSdk::createDefault()
{
    return std::make_unique<DesktopInterstitialAdSdk>();
}

DesktopInterstitialAdSdk::Controller* DesktopInterstitialAdSdk::controller(int id)
{
    for (Controller& c : m_controllers) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Ids come from a counter that destroyController does not turn back, so an old id does not come to
// mean a newer controller.
int DesktopInterstitialAdSdk::createController(const std::string& publisherId, int width, int height,
                                               InterstitialAdSdkDelegate* delegate)
{
    m_controllers.push_back(Controller{m_nextId++, delegate});
    const int id = m_controllers.back().id;
    recordCall(kServiceName, "createController",
               CallArgs().set("id", id).set("publisherId", publisherId).set("width", width).set("height", height));
    return id;
}

// A null delegate silences the callbacks, but dispatchEvents still updates and records the
// controller's events.
void DesktopInterstitialAdSdk::setDelegate(int controllerId, InterstitialAdSdkDelegate* delegate)
{
    if (Controller* c = controller(controllerId)) c->delegate = delegate;
}

void DesktopInterstitialAdSdk::load(int controllerId)
{
    // Checked before the script is touched, so a load for an unknown id does not use up an answer
    // meant for another controller.
    if (!controller(controllerId)) return;
    std::string answer = "nothing";
    // One load takes one scripted event. With an empty script the load is recorded as "nothing"
    // and no event follows.
    if (!m_script.empty()) {
        const InterstitialEvent event = m_script.front();
        m_script.pop_front();
        answer = interstitialEventName(event);
        m_pending.push_back(Pending{controllerId, event});
    }
    recordCall(kServiceName, "load", CallArgs().set("id", controllerId).set("answer", answer));
}

bool DesktopInterstitialAdSdk::isReady(int controllerId)
{
    Controller* c = controller(controllerId);
    return c && c->ready;
}

void DesktopInterstitialAdSdk::present(int controllerId)
{
    Controller* c = controller(controllerId);
    if (!c || !c->ready) return;
    // Clearing ready makes each Loaded event good for one presentation; another present needs
    // another load.
    c->ready = false;
    c->presented = true;
    recordCall(kServiceName, "present", CallArgs().set("id", controllerId));
    m_pending.push_back(Pending{controllerId, InterstitialEvent::WillPresentScreen});
}

void DesktopInterstitialAdSdk::dismiss(int controllerId)
{
    Controller* c = controller(controllerId);
    if (!c || !c->presented) return;
    c->presented = false;
    m_pending.push_back(Pending{controllerId, InterstitialEvent::DidDismissScreen});
}

// Queues an event without using the script or checking the id; an unknown id is skipped at
// dispatch. A posted Loaded makes the controller ready just as a scripted one does.
void DesktopInterstitialAdSdk::post(int controllerId, InterstitialEvent event)
{
    m_pending.push_back(Pending{controllerId, event});
}

void DesktopInterstitialAdSdk::destroyController(int controllerId)
{
    m_controllers.erase(std::remove_if(m_controllers.begin(), m_controllers.end(),
                                       [controllerId](const Controller& c) { return c.id == controllerId; }),
                        m_controllers.end());
    // Undelivered events go with the controller. Those already taken by a running dispatchEvents
    // are out of reach here and are skipped there.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [controllerId](const Pending& p) { return p.id == controllerId; }),
                    m_pending.end());
    recordCall(kServiceName, "destroyController", CallArgs().set("id", controllerId));
}

void DesktopInterstitialAdSdk::dispatchEvents()
{
    std::vector<Pending> due;
    // Taking the whole queue first keeps the loop valid when a delegate queues more. A load made
    // inside a callback is answered in the next round, not this one.
    due.swap(m_pending);
    for (const Pending& p : due) {
        // Looked up anew for each event, because an earlier callback may have created or destroyed
        // controllers.
        Controller* c = controller(p.id);
        if (!c) continue;
        // Set before the delegate is told, so it can call present from inside the Loaded callback.
        if (p.event == InterstitialEvent::Loaded) c->ready = true;
        const std::string error = p.event == InterstitialEvent::Failed ? "no fill" : "";
        recordCall(kServiceName, "event", CallArgs().set("id", p.id).set("event", interstitialEventName(p.event)));
        if (c->delegate) c->delegate->interstitialSdkEvent(p.id, p.event, error);
    }
}

}  // namespace platform
