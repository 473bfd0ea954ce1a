/*
 * Simulates an ad mediation service driven by scripted events. refreshConfig asks a banner's
 * delegate for its settings and queues the events of the next script entry; dispatchEvents later
 * applies them and tells the delegate. Banners are found by id each time, because delegates can
 * add or remove views during a call. Only a Received event marks a banner as loaded, and until
 * then its size, image and network name stay at their defaults.
 */
#include "platform/banner_mediation.h"

#include <algorithm>

#include "platform/call_recorder.h"

namespace platform {

const char* mediationEventName(MediationEvent event)
{
    switch (event) {
    case MediationEvent::Received: return "received";
    case MediationEvent::RequestFailed: return "requestFailed";
    case MediationEvent::FailedToReceive: return "failedToReceive";
    case MediationEvent::AdsDisabled: return "adsDisabled";
    case MediationEvent::WillLoad: return "willLoad";
    case MediationEvent::AnimatedToNewAd: return "animatedToNewAd";
    case MediationEvent::WillBeginAction: return "willBeginAction";
    case MediationEvent::DidFinishAction: return "didFinishAction";
    case MediationEvent::Clicked: return "clicked";
    }
    // The switch has no default, so a compiler can warn when an enumerator is left out; this line
    // serves values outside the enumeration.
    return "unknown";
}

std::unique_ptr<IBannerMediation> IBannerMediation::createDefault()
{
    return std::make_unique<DesktopBannerMediation>();
}

// Code 5 alone means the large size; any other code gets 320x50. imageOfCode makes the same split,
// so a new code has to be added to both.
MediationSize DesktopBannerMediation::sizeOfCode(int code)
{
    return code == 5 ? MediationSize{728, 90} : MediationSize{320, 50};
}

const char* DesktopBannerMediation::imageOfCode(int code)
{
    return code == 5 ? "mediation_banner_tablet.png" : "mediation_banner_phone.png";
}

// Gives null for an unknown id. Use the pointer only until m_banners next changes, as adding or
// removing a banner may move the others.
DesktopBannerMediation::Banner* DesktopBannerMediation::banner(int id)
{
    for (Banner& b : m_banners) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const DesktopBannerMediation::Banner* DesktopBannerMediation::banner(int id) const
{
    for (const Banner& b : m_banners) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

int DesktopBannerMediation::createBannerView(BannerMediationDelegate* delegate)
{
    Banner added;
    // Ids come from a counter that only goes up, so an event posted for a destroyed banner cannot
    // reach a newer one.
    added.id = m_nextId++;
    added.delegate = delegate;
    m_banners.push_back(added);
    recordCall(kServiceName, "createBannerView", CallArgs().set("id", m_banners.back().id));
    return m_banners.back().id;
}

void DesktopBannerMediation::setDelegate(int bannerId, BannerMediationDelegate* delegate)
{
    if (Banner* b = banner(bannerId)) b->delegate = delegate;
}

// Does nothing for an unknown banner or one without a delegate, as the settings all come from the
// delegate.
void DesktopBannerMediation::refreshConfig(int bannerId)
{
    Banner* b = banner(bannerId);
    if (!b || !b->delegate) return;
    BannerMediationDelegate* d = b->delegate;
    // The application key is no secret: it names the application to the ad networks.
    CallArgs answers;
    answers.set("id", bannerId)
        .set("appKey", d->mediationApplicationKey())
        .set("testMode", d->mediationTestMode())
        .set("logMode", d->mediationLogMode())
        .set("timeOut", d->mediationTimeOut())
        .set("orientation", d->mediationOrientation())
        .set("sizeCode", d->mediationPreferredSize());
    b = banner(bannerId);  // the delegate may have made other views meanwhile
    if (!b) return;
    // Read back from the arguments, so the code in use is the one recorded; this has to come
    // before they are moved into the record.
    b->sizeCode = static_cast<int>(answers.getInt("sizeCode"));
    recordCall(kServiceName, "refreshConfig", std::move(answers));
    load(*b);
}

// Uses up one script entry per load. With entries of 2 and 1 events, the first load queues 2, the
// second 1, and a third none, though it is still recorded with 0 events.
void DesktopBannerMediation::load(Banner& b)
{
    std::vector<MediationEventItem> events;
    if (!m_script.empty()) {
        events = std::move(m_script.front());
        m_script.pop_front();
    }
    recordCall(kServiceName, "load", CallArgs().set("id", b.id).set("events", static_cast<int>(events.size())));
    for (MediationEventItem& item : events) m_pending.push_back(Pending{b.id, std::move(item)});
}

// Sets the flag that isAutoRefreshing reports and triggers no load itself. An unknown id is
// neither changed nor recorded.
void DesktopBannerMediation::startAutoRefresh(int bannerId)
{
    if (Banner* b = banner(bannerId)) {
        b->autoRefresh = true;
        recordCall(kServiceName, "startAutoRefresh", CallArgs().set("id", bannerId));
    }
}

void DesktopBannerMediation::stopAutoRefresh(int bannerId)
{
    if (Banner* b = banner(bannerId)) {
        b->autoRefresh = false;
        recordCall(kServiceName, "stopAutoRefresh", CallArgs().set("id", bannerId));
    }
}

void DesktopBannerMediation::destroyBannerView(int bannerId)
{
    m_banners.erase(
        std::remove_if(m_banners.begin(), m_banners.end(), [bannerId](const Banner& b) { return b.id == bannerId; }),
        m_banners.end());
    // Queued events go with their banner. Those already taken into a running dispatch round are no
    // longer in this list and are skipped there by the id lookup.
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [bannerId](const Pending& p) { return p.id == bannerId; }),
        m_pending.end());
    recordCall(kServiceName, "destroyBannerView", CallArgs().set("id", bannerId));
}

MediationSize DesktopBannerMediation::actualAdSize(int bannerId)
{
    const Banner* b = banner(bannerId);
    return b && b->loaded ? b->size : MediationSize{};
}

std::string DesktopBannerMediation::adImage(int bannerId)
{
    const Banner* b = banner(bannerId);
    return b && b->loaded ? imageOfCode(b->sizeCode) : "";
}

std::string DesktopBannerMediation::currentAdPlatform(int bannerId)
{
    const Banner* b = banner(bannerId);
    return b && b->loaded ? kNetworkName : "";
}

// Leaves the table untouched when it returns false, so the caller has to check the result first.
bool DesktopBannerMediation::platformTable(std::map<std::string, std::string>* table)
{
    if (!m_hasTable) return false;
    *table = m_table;
    return true;
}

void DesktopBannerMediation::post(int bannerId, MediationEventItem event)
{
    m_pending.push_back(Pending{bannerId, std::move(event)});
}

bool DesktopBannerMediation::isAutoRefreshing(int bannerId) const
{
    const Banner* b = banner(bannerId);
    return b && b->autoRefresh;
}

// -1 means there is no such banner; otherwise this is the size code the banner currently holds.
int DesktopBannerMediation::answeredSize(int bannerId) const
{
    const Banner* b = banner(bannerId);
    return b ? b->sizeCode : -1;
}

void DesktopBannerMediation::dispatchEvents()
{
    // Only the events due now; events a delegate causes wait for the next round.
    std::vector<Pending> due;
    due.swap(m_pending);
    for (const Pending& p : due) {
        Banner* b = banner(p.id);
        if (!b) continue;  // destroyed meanwhile
        if (p.item.event == MediationEvent::Received) {
            // Set before the delegate is called, so one that asks for the ad's size or image from
            // within mediationDidReceiveAd already gets the new ad.
            b->loaded = true;
            b->size = sizeOfCode(b->sizeCode);
        }
        CallArgs args;
        args.set("id", p.id).set("event", mediationEventName(p.item.event));
        if (p.item.event == MediationEvent::FailedToReceive) args.set("usingBackup", p.item.usingBackup);
        if (p.item.event == MediationEvent::RequestFailed) args.set("error", p.item.error);
        // The record is made with or without a delegate and says which, so events that reached
        // nobody can be told apart.
        args.set("delegate", b->delegate != nullptr);
        recordCall(kServiceName, "event", std::move(args));
        // The last use of b: the delegate may create or destroy banners, which can leave b
        // dangling. The calls below need only d and the local event.
        BannerMediationDelegate* d = b->delegate;
        if (!d) continue;
        switch (p.item.event) {
        case MediationEvent::Received: d->mediationDidReceiveAd(p.id); break;
        case MediationEvent::RequestFailed: d->mediationRequestFailed(p.id, p.item.error); break;
        case MediationEvent::FailedToReceive: d->mediationFailedToReceiveAd(p.id, p.item.usingBackup); break;
        case MediationEvent::AdsDisabled: d->mediationAdsDisabled(p.id); break;
        case MediationEvent::WillLoad: d->mediationWillLoad(p.id); break;
        case MediationEvent::AnimatedToNewAd: d->mediationAnimatedToNewAd(p.id); break;
        case MediationEvent::WillBeginAction: d->mediationWillBeginAction(p.id); break;
        case MediationEvent::DidFinishAction: d->mediationDidFinishAction(p.id); break;
        case MediationEvent::Clicked: d->mediationClicked(p.id); break;
        }
    }
}

}  // namespace platform
